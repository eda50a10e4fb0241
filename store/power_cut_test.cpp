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

// A till's start makes its journal (cuts are taken there too), then its first operation.
void StartThenFirstOperation(const Installation& inst) {
  inst.dir.Writes().BeginJournal(inst.dir);
  FirstOperation(inst);
}

// The operations the power cuts are taken in.
enum class Case { NewJournal, SecondOnJournal, TillStart };

PowerCutTest TestOf(Case run) {
  switch (run) {
    case Case::NewJournal:
      return {.operation = FirstOperation};
    case Case::SecondOnJournal:
      return {.prepare = FirstOperation, .operation = SecondOperation};
    case Case::TillStart:
      break;
  }
  return {.operation = StartThenFirstOperation};
}

// Also the test of a new journal's header made durable before its entries: before, a cut
// before its first flush could keep the entries and lose the first sector, and every start
// stopped on a journal "not written by this program".
TEST(PowerCut, EveryImageOfAJournalledOperationStartsToBeforeOrAfter) {
  std::cout << "| operation | images | before | after | other | before with a .new left |\n"
            << "|---|---|---|---|---|---|\n";
  const std::pair<Case, const char*> runs[] = {
      {Case::NewJournal, "a new journal's first operation"},
      {Case::SecondOnJournal, "the second operation on a journal"},
      {Case::TillStart, "a till's start making the journal, then its first operation"},
  };
  for (const auto& [run, what] : runs) {
    SCOPED_TRACE(what);
    Folder f;
    PowerCutReport report = RunPowerCuts(f.inst, TestOf(run));
    EXPECT_EQ(report.other, 0) << ::testing::PrintToString(report.others);
    EXPECT_GT(report.before, 0);
    EXPECT_GT(report.after, 0);
    std::cout << report.Table(what, false);
  }
}

// The journal made at a till's start is durable, the folder's entry for it too, before the clerk
// does anything: the first operation's commit then flushes the journal's data alone before its
// files are written, and nothing else until the checkpoint.
TEST(PowerCut, AJournalMadeAtTheStartLeavesTheFirstCommitOneFlushOfItsData) {
  Folder f;
  auto model = std::make_shared<PowerCutFileSystem>(f.folder.path());
  Installation live{DataDir(f.folder.path()), Capacities{}};
  live.dir.SetFileSystem(model);
  live.dir.Writes().BeginJournal(live.dir);
  const std::string journal = "flush " + std::string(kJournalName);
  EXPECT_EQ(model->Flushes(), (std::vector<std::string>{journal, "flush folder"}));
  FirstOperation(live);
  EXPECT_EQ(model->Flushes(), (std::vector<std::string>{journal, "flush folder", journal}));
  EXPECT_EQ(f.folder.Read("B.DAT").substr(512, 512), std::string(512, 'B'));
  live.dir.Checkpoint();
  EXPECT_FALSE(live.dir.Exists(kJournalName));
}

// Each flush the journal relies on, taken away in turn (the model takes it as not made): some
// image then starts to a state that is neither before nor after the operation.
TEST(PowerCut, AnyOneJournalFlushTakenAwayLeavesAnImageThatIsNeitherBeforeNorAfter) {
  const struct {
    const char* flush;
    std::string name;  // "" for the folder
    int nth;
    Case run;
  } removed[] = {
      {"a new journal's header flush", std::string(kJournalName), 1, Case::NewJournal},
      {"the journal's flush before the files are written", std::string(kJournalName), 2,
       Case::NewJournal},
      {"the journal's flush of the second operation", std::string(kJournalName), 3,
       Case::SecondOnJournal},
      {"a file's flush before the journal goes (checkpoint)", "A.DAT", 1, Case::NewJournal},
      {"the folder's flush after the journal's creation", "", 1, Case::NewJournal},
      {"the header flush of the journal a till's start makes", std::string(kJournalName), 1,
       Case::TillStart},
      {"the folder's flush after a till's start made the journal", "", 1, Case::TillStart},
      {"the journal's flush of a till's first operation", std::string(kJournalName), 2,
       Case::TillStart},
  };
  std::cout << "| flush removed | images | before | after | other | before with a .new left |\n"
            << "|---|---|---|---|---|---|\n";
  for (const auto& r : removed) {
    SCOPED_TRACE(r.flush);
    Folder f;
    PowerCutTest test = TestOf(r.run);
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
