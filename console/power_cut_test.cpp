// The power-cut model (console/power_cut.h) on the journal itself: two operations of two record
// files and a settings file start to the state before or after them from every image; and with
// any one of the journal's flushes taken away, some image starts to neither.
#include "console/power_cut.h"

#include <gtest/gtest.h>

#include <iostream>

#include "console/operation.h"
#include "console/temp_folder.h"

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

// Records of two files and a settings file in one operation: the journal's first commit (its
// creation), and, with `again`, a second operation on the same journal after it.
void TwoFiles(const Installation& inst, bool again) {
  RecordFile a = inst.dir.OpenRecords("A.DAT", 512);
  RecordFile b = inst.dir.OpenRecords("B.DAT", 512);
  {
    OperationScope op(inst.dir, {&a, &b});
    a.Write(1, Rec(std::string(512, 'A')));
    a.WriteRange(3, Rec(std::string(1024, 'C')));
    b.Write(2, Rec(std::string(512, 'B')));
    op.ReplaceSettingLine("TAX.INI", " .07");
    op.Commit();
  }
  if (!again) return;
  OperationScope op(inst.dir, {&a, &b});
  a.Write(2, Rec(std::string(512, 'X')));
  b.Write(1, Rec(std::string(512, 'Y')));
  op.Commit();
}

TEST(PowerCut, EveryImageOfAJournalledOperationStartsToBeforeOrAfter) {
  std::cout << "| operation | images | before | after | other |\n|---|---|---|---|---|\n";
  for (bool again : {false, true}) {
    SCOPED_TRACE(again);
    Folder f;
    PowerCutReport report = RunPowerCuts(
        f.inst, {.operation = [again](const Installation& inst) { TwoFiles(inst, again); }});
    EXPECT_EQ(report.other, 0) << ::testing::PrintToString(report.others);
    EXPECT_GT(report.before, 0);
    EXPECT_GT(report.after, 0);
    EXPECT_EQ(f.folder.Read("B.DAT").substr(512, 512), std::string(512, 'B'));
    std::cout << report.Table(again ? "two operations on one journal" : "one operation", false);
  }
}

// Each flush the journal relies on, taken away in turn (the model takes it as not made): some
// image then starts to a state that is neither before nor after the operation.
TEST(PowerCut, AnyOneJournalFlushTakenAwayLeavesAnImageThatIsNeitherBeforeNorAfter) {
  const struct {
    const char* flush;
    std::string name;  // "" for the folder
    int nth;
  } removed[] = {
      {"the journal's flush before the files are written", std::string(kJournalName), 1},
      {"the journal's flush of the second operation", std::string(kJournalName), 2},
      {"a file's flush before the journal goes (checkpoint)", "B.DAT", 1},
      {"the folder's flush after the journal's creation", "", 1},
  };
  std::cout << "| flush removed | images | before | after | other |\n|---|---|---|---|---|\n";
  for (const auto& r : removed) {
    SCOPED_TRACE(r.flush);
    Folder f;
    PowerCutTest test{.operation = [](const Installation& inst) { TwoFiles(inst, true); }};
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
