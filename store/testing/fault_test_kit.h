// Fault tests of a writing operation: run it with its Nth change failing, the disk full from its
// Nth change on, and the program killed at its Nth change, for N = 1, 2, ... until it completes;
// after each run start over as a new program would (RecoverInterruptedOperation) and check that
// every file of the data folder is exactly as before the operation or, only where the operation
// completed, exactly as after it. GoogleTest failures name the kind, N and the files that differ.
//
// Use (link the target fault_test_kit):
//
//   TEST(StockFaults, AddAnItem) {
//     TempFolder folder{"stock-faults"};
//     Capacities caps = SmallCapacities();            // keep the files small: each run copies them
//     CreateInstallation(DataDir(folder.path()), caps, "2024");   // the before state, on disk
//     FaultReport report = RunFaultTests(
//         Installation{DataDir(folder.path()), caps},
//         [](const Installation& inst) {               // opens its files through inst.dir
//           ScriptBackend backend;                     // when the operation draws a notice
//           Console con(backend);
//           StockStore store(inst);
//           store.Add(con, item);                      // one whole operation
//         },
//         {.check = CheckFindings});                   // optional: the integrity check's findings
//     EXPECT_GT(report.changes, 5);
//     std::cout << report.Table();                     // the counts, for the issue note
//   }
//
// The operation must run the same way each time it is called on the before state (open its
// files anew inside the lambda, never before it). It may throw what the program would (DiskError
// when a write fails); the kit takes that as "not completed". An operation that completes with a
// fault injected must leave the after state; one that did not complete must leave the before
// state (FailOnce, DiskFull: put back in the program; Crash: dropped by the next start).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/testing/fault_injection.h"

namespace shelfward {

struct FaultTestOptions {
  // Run on the recovered folder after every run; each string is a finding (none expected).
  std::function<std::vector<std::string>(const Installation&)> check;
  // The kinds to run (all three by default).
  std::vector<FaultKind> kinds{FaultKind::FailOnce, FaultKind::DiskFull, FaultKind::Crash};
};

struct FaultReport {
  int changes = 0;  // changes of the operation run without a fault
  struct Tally {
    FaultKind kind;
    int runs = 0;         // runs with the fault injected (N = 1 .. runs)
    int before = 0;       // runs that left the before state
    int after = 0;        // runs that left the after state
    int rolled_back = 0;  // runs after which the next start found a journal to finish
  };
  std::vector<Tally> tallies;
  // "kind | runs | before | after | journal found at start" lines, a header first.
  std::string Table(const std::string& operation = "") const;
};

// Every file of a folder by name (sub-folders are not looked into).
std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder);
// Makes the folder hold exactly `snapshot` (files not in it removed).
void RestoreFolder(const std::filesystem::path& folder,
                   const std::map<std::string, std::string>& snapshot);

FaultReport RunFaultTests(const Installation& inst,
                          const std::function<void(const Installation&)>& operation,
                          const FaultTestOptions& options = {});

}  // namespace shelfward
