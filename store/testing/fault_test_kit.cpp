/*
 * Repeats a writing operation from the same starting files, with the fault one change later each
 * time. RunFaultTests records the folder before and after a faultless run, then for each kind
 * restores the first record, lets RunOnce run the operation, recovers the folder through a fresh
 * DataDir and compares it with both records. A kind is finished at the first run that completes
 * without meeting its fault. Whole file contents are held in memory and compared byte for byte.
 */
#include "store/testing/fault_test_kit.h"

#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "store/installation.h"
#include "store/operation.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

// The names of the files that differ between two snapshots.
std::string Differences(const std::map<std::string, std::string>& want,
                        const std::map<std::string, std::string>& got) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      out += " " + name + " (missing)";
    } else if (it->second != bytes) {
      // Ends at the first unequal byte, or at the shorter length when one content begins the
      // other: "abc" against "abcd" gives 3.
      std::size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      out += " " + name + " (differs from byte " + std::to_string(at) + ")";
    }
  }
  for (const auto& [name, bytes] : got)
    if (want.count(name) == 0) out += " " + name + " (extra)";
  return out;
}

struct Outcome {
  bool completed = false;
  bool hit = false;
  int changes = 0;
};

Outcome RunOnce(const Installation& inst, const std::function<void(const Installation&)>& operation,
                FaultKind kind, int at) {
  auto faults = std::make_shared<FaultyFileSystem>(kind, at);
  Outcome out;
  {
    // The fault plan goes into a separate DataDir, so the caller's own keeps its file system.
    Installation faulty{DataDir(inst.dir.root()), inst.caps};
    faulty.dir.SetFileSystem(faults);
    try {
      operation(faulty);
      // Reached only when the operation returns; both kinds of exception caught below count as not
      // completed.
      out.completed = true;
    } catch (const SimulatedCrash&) {
    } catch (const std::exception&) {
    }
    // The program gives up the folder after the operation, as at its end: the journalled
    // writes are flushed and the journal removed (faults there count too; a failure leaves the
    // journal to the next start).
    try {
      faulty.dir.Checkpoint();
    } catch (const SimulatedCrash&) {
    } catch (const std::exception&) {
    }
  }
  // Read after the checkpoint, whose changes are therefore included: a run can be completed and
  // hit at once.
  out.hit = faults->Hit();
  out.changes = faults->Changes();
  return out;
}

}  // namespace

std::map<std::string, std::string> FolderSnapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

void RestoreFolder(const fs::path& folder, const std::map<std::string, std::string>& snapshot) {
  auto now = FolderSnapshot(folder);
  for (const auto& [name, bytes] : now)
    if (snapshot.count(name) == 0) fs::remove(folder / name);
  for (const auto& [name, bytes] : snapshot) {
    auto it = now.find(name);
    // Files that already match are not rewritten, which saves work as this runs before every
    // fault.
    if (it != now.end() && it->second == bytes) continue;
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
  }
}

std::string FaultReport::Table(const std::string& operation) const {
  std::ostringstream out;
  out << "| operation | fault | changes | runs | before | after | journal found at start |\n"
      << "|---|---|---|---|---|---|---|\n";
  // The changes column repeats the faultless run's count in each row; only the other figures
  // depend on the kind.
  for (const Tally& t : tallies)
    out << "| " << operation << " | " << FaultKindName(t.kind) << " | " << changes << " | "
        << t.runs << " | " << t.before << " | " << t.after << " | " << t.rolled_back << " |\n";
  return out.str();
}

FaultReport RunFaultTests(const Installation& inst,
                          const std::function<void(const Installation&)>& operation,
                          const FaultTestOptions& options) {
  const fs::path folder = inst.dir.root();
  // The test that prepared the folder gives it up first, as a program does at its end.
  inst.dir.Checkpoint();
  const auto before = FolderSnapshot(folder);
  FaultReport report;

  // This run supplies both the change count and the after state. Without it there is nothing to
  // compare with, so a failure returns a report with no tallies.
  Outcome clean = RunOnce(inst, operation, FaultKind::None, 0);
  if (!clean.completed) {
    ADD_FAILURE() << "the operation does not complete without a fault";
    return report;
  }
  report.changes = clean.changes;
  const auto after = FolderSnapshot(folder);
  EXPECT_EQ(after.count(std::string(kJournalName)), 0u) << "a completed operation left its journal";

  // Far more runs than the clean run's changes means the operation never completes.
  const int limit = 2 * clean.changes + 100;
  for (FaultKind kind : options.kinds) {
    FaultReport::Tally tally{kind};
    for (int n = 1; n <= limit; ++n) {
      SCOPED_TRACE(std::string(FaultKindName(kind)) + " at change " + std::to_string(n));
      RestoreFolder(folder, before);
      Outcome run = RunOnce(inst, operation, kind, n);
      // With 5 changes, FailOnce is hit for n = 1 to 5 and n = 6 ends the loop, giving 5 runs.
      // DiskFull can end sooner: if change 4 is the last to need room, n = 5 is already not hit.
      if (run.completed && !run.hit) break;  // N lies past the operation's last change
      ++tally.runs;

      // Start over as a new program would.
      DataDir fresh(folder);
      RecoveryReport recovery;
      try {
        FinishCapacitySwitch(fresh);
        recovery = RecoverInterruptedOperation(fresh);
      } catch (const std::exception& e) {
        // Such a run stays in the runs count but enters neither before nor after, and its files
        // are not compared.
        ADD_FAILURE() << "the start-up rollback failed: " << e.what();
        continue;
      }
      if (recovery.rolled_back || recovery.completed) ++tally.rolled_back;
      if (kind != FaultKind::Crash) {
        EXPECT_FALSE(recovery.rolled_back) << "the program left an operation half made";
        EXPECT_TRUE(!recovery.completed || run.completed)
            << "the next start made an operation the program had reported failed";
      }

      // A killed program reports nothing: either state will do. Otherwise the state must be
      // the one the operation reported.
      const auto now = FolderSnapshot(folder);
      const bool is_before = now == before;
      const bool is_after = now == after;
      // A FailOnce that strikes during the checkpoint comes after the operation has returned, so
      // that run must show the after state.
      const bool right =
          kind == FaultKind::Crash ? is_before || is_after : (run.completed ? is_after : is_before);
      // An operation that changes no file makes both states equal, and its runs are counted as
      // before.
      if (right && is_before) {
        ++tally.before;
      } else if (right) {
        ++tally.after;
      } else {
        ADD_FAILURE() << (run.completed ? "completed" : "not completed")
                      << "; against before:" << Differences(before, now)
                      << "; against after:" << Differences(after, now);
      }
      // Also runs when the comparison above failed, so one run can report both kinds of trouble.
      if (options.check) {
        for (const std::string& finding : options.check(Installation{fresh, inst.caps}))
          ADD_FAILURE() << "check: " << finding;
      }
      if (n == limit) ADD_FAILURE() << "the operation never completes under this fault";
    }
    report.tallies.push_back(tally);
  }
  // Leaves the folder as a successful operation would, whatever the last faulty run did to it.
  RestoreFolder(folder, after);
  return report;
}

}  // namespace shelfward
