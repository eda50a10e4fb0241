// The power-cut model (console/power_cut.h) on the journal itself: two operations of two record
// files and a settings file start to the state before or after them from every image; and with
// any one of the journal's flushes taken away, some image starts to neither.
#include "store/testing/power_cut.h"

#include <gtest/gtest.h>

#include <iostream>

#include "store/operation.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

std::vector<std::uint8_t> Rec(std::string_view s) { return {s.begin(), s.end()}; }

struct Folder {
  Folder() {
    folder.Write("A.DAT", std::string(2048, 'a'));
    folder.Write("B.DAT", std::string(1024, 'b'));
    folder.Write("TAX.INI", " .06\r\n");
  }
  TempFolder folder{"power-cut"};
  Installation inst{DataDir(folder.path()), Capacities{}};
};

// Records of two files and a settings file in one operation; the second operation writes the
// same files again on the same journal.
void FirstOperation(const Installation& inst) {
  RecordFile a = inst.dir.OpenRecords("A.DAT", 512);
  RecordFile b = inst.dir.OpenRecords("B.DAT", 512);
  OperationScope op(inst.dir, {&a, &b});
  a.Write(1, Rec(std::string(512, 'A')));
  a.WriteRange(3, Rec(std::string(1024, 'C')));
  b.Write(2, Rec(std::string(512, 'B')));
  op.ReplaceSettingLine("TAX.INI", " .07");
  op.Commit();
}

void SecondOperation(const Installation& inst) {
  RecordFile a = inst.dir.OpenRecords("A.DAT", 512);
  RecordFile b = inst.dir.OpenRecords("B.DAT", 512);
  OperationScope op(inst.dir, {&a, &b});
  a.Write(2, Rec(std::string(512, 'X')));
  b.Write(1, Rec(std::string(512, 'Y')));
  op.Commit();
}

// Also the test of a new journal's header made durable before its entries: before, a cut
// before its first flush could keep the entries and lose the first sector, and every start
// stopped on a journal "not written by this program".
TEST(PowerCut, EveryImageOfAJournalledOperationStartsToBeforeOrAfter) {
  std::cout << "| operation | images | before | after | other | before with a .new left |\n"
            << "|---|---|---|---|---|---|\n";
  for (bool second : {false, true}) {
    SCOPED_TRACE(second);
    Folder f;
    PowerCutTest test{.operation = FirstOperation};
    if (second) test = {.prepare = FirstOperation, .operation = SecondOperation};
    PowerCutReport report = RunPowerCuts(f.inst, test);
    EXPECT_EQ(report.other, 0) << ::testing::PrintToString(report.others);
    EXPECT_GT(report.before, 0);
    EXPECT_GT(report.after, 0);
    std::cout << report.Table(
        second ? "the second operation on a journal" : "a new journal's first operation", false);
  }
}

// Each flush the journal relies on, taken away in turn (the model takes it as not made): some
// image then starts to a state that is neither before nor after the operation.
TEST(PowerCut, AnyOneJournalFlushTakenAwayLeavesAnImageThatIsNeitherBeforeNorAfter) {
  const struct {
    const char* flush;
    std::string name;  // "" for the folder
    int nth;
    bool second;  // of the second operation on the journal (the first one made before)
  } removed[] = {
      {"a new journal's header flush", std::string(kJournalName), 1, false},
      {"the journal's flush before the files are written", std::string(kJournalName), 2, false},
      {"the journal's flush of the second operation", std::string(kJournalName), 3, true},
      {"a file's flush before the journal goes (checkpoint)", "A.DAT", 1, false},
      {"the folder's flush after the journal's creation", "", 1, false},
  };
  std::cout << "| flush removed | images | before | after | other | before with a .new left |\n"
            << "|---|---|---|---|---|---|\n";
  for (const auto& r : removed) {
    SCOPED_TRACE(r.flush);
    Folder f;
    PowerCutTest test{.operation = FirstOperation};
    if (r.second) test = {.prepare = FirstOperation, .operation = SecondOperation};
    test.options.skip_flush = [&r](const std::string& name, int nth) {
      return name == r.name && nth == r.nth;
    };
    PowerCutReport report = RunPowerCuts(f.inst, test);
    EXPECT_GT(report.other, 0) << "the flush makes no difference";
    std::cout << report.Table(r.flush, false);
    if (!report.others.empty()) std::cout << "  e.g. " << report.others.front() << "\n";
  }
}

}  // namespace
}  // namespace shelfward
