// The test kit every side's tests (and their fixture programs) build on, header only:
//
//   SmallCapacities()     files of a few records, so that probing, wrapping and a full file are
//                         easy to reach and each fault run copies little
//   CheckCapacities()     the installation of the integrity check's tests and fuzz target
//   ArchiveCapacities()   the installations the backup, restore and export tests copy whole
//   FileText(path)        a whole file's bytes
//   TestInstallation      a data folder of the test's own (removed at its end) and an
//                         installation on it with the given capacities
//   ScriptConsole<B>      a script back end (B: ScriptBackend or a recording subclass) at
//                         21 December 2026, 10:00, the console over it, and Run: type keys, run a
//                         dialogue, tell whether it ended or waited for a key after the script
//   DialogueBench<B>      both: what a screen test of one dialogue needs
//   RowsThatDiffer        a screen against literal rows: only the rows that differ, or nothing
//
//   testing::DialogueBench<> t(SmallCapacities());
//   EXPECT_TRUE(t.Run([&](Console& con) { RunFirmcard(con, t.inst); }, "Y{ENTER}"));
//   EXPECT_EQ(RowsThatDiffer(t.con.screen(), 5, {"Company Record Data Editor"}), "");
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "console/bytes.h"
#include "console/capacities.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/files.h"
#include "console/script_backend.h"
#include "console/temp_folder.h"

namespace shelfward::testing {

inline Capacities SmallCapacities() {
  return Capacities{
      .StockSlots = 7,
      .CustomerPrimeSlots = 6,  // 9 customer slots
      .PurchaseSlots = 12,
      .LocationSlots = 10,
      .ComponentSlots = 10,
      .InvoiceSlots = 5,
      .SalespersonSlots = 9,
  };
}

// The check's fuzz corpus is made for these values: changing one makes its inputs mean other
// files.
inline Capacities CheckCapacities() {
  return Capacities{
      .StockSlots = 7,
      .CustomerPrimeSlots = 13,
      .PurchaseSlots = 10,
      .LocationSlots = 10,
      .ComponentSlots = 10,
      .InvoiceSlots = 6,
      .SalespersonSlots = 9,
  };
}

inline Capacities ArchiveCapacities() {
  return Capacities{
      .StockSlots = 7,
      .CustomerPrimeSlots = 11,
      .PurchaseSlots = 5,
      .LocationSlots = 4,
      .ComponentSlots = 3,
      .InvoiceSlots = 4,
      .SalespersonSlots = 3,
  };
}

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TestInstallation {
  explicit TestInstallation(Capacities caps = {}, std::string_view name = "shelfward")
      : folder(name), inst{DataDir(folder.path()), caps} {}
  TestInstallation(const TestInstallation&) = delete;
  TestInstallation& operator=(const TestInstallation&) = delete;

  TempFolder folder;  // first: `inst` names it
  Installation inst;
};

template <class Backend = ScriptBackend>
struct ScriptConsole {
  // Types `keys`, then runs `dialogue(con)`. True when it returned by itself, false when it
  // waited for a key after the script was used up (the screen then shows where it waited).
  template <class Dialogue>
  bool Run(Dialogue&& dialogue, std::string_view keys) {
    backend.Type(keys);
    try {
      dialogue(con);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  // Screen row `row` without its trailing blanks.
  std::string Row(int row) const { return TrimRight(con.screen().RowText(row)); }

  Backend backend;
  Console con{backend};
};

template <class Backend = ScriptBackend>
struct DialogueBench : TestInstallation, ScriptConsole<Backend> {
  using TestInstallation::TestInstallation;
};

// Rows `first_row`, `first_row` + 1, ... of the screen against literal rows, trailing blanks
// ignored: for each row that differs, its number, the row expected and the row shown; empty
// when every row is as expected (so EXPECT_EQ(..., "") prints only the differing rows).
inline std::string RowsThatDiffer(const Screen& screen, int first_row,
                                  std::initializer_list<std::string_view> rows) {
  std::string differences;
  int row = first_row;
  for (std::string_view expected : rows) {
    const std::string shown = TrimRight(screen.RowText(row));
    if (shown != TrimRight(expected))
      differences += "\nrow " + std::to_string(row) + " expected: \"" + TrimRight(expected) +
                     "\"\nrow " + std::to_string(row) + "    shown: \"" + shown + "\"";
    ++row;
  }
  return differences;
}

}  // namespace shelfward::testing
