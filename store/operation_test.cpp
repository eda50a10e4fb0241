#include "store/operation.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "store/folder_lock.h"
#include "store/testing/fault_injection.h"
#include "store/testing/fault_test_kit.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

struct Rec4 {
  std::array<std::uint8_t, 4> bytes{};
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

class Operation : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write("B.DAT", "xxxxyyyy");
    folder_.Write("TAX.INI", " .06\r\n");
  }
  static std::vector<std::uint8_t> Rec(std::string_view s) { return {s.begin(), s.end()}; }

  // One operation filling `records` records of BIG.DAT from `first` with `with`.
  struct Fill {
    std::int64_t first, records;
    char with;
  };
  // BIG.DAT made of 20 records of `record` bytes of '0', the fills run as operations in turn:
  // the journal they leave (read before the checkpoint that ends the program's hold).
  std::string JournalOfFills(std::size_t record, std::initializer_list<Fill> fills) {
    folder_.Write("BIG.DAT", std::string(20 * record, '0'));
    DataDir live(folder_.path());
    RecordFile big = live.OpenRecords("BIG.DAT", record);
    for (const Fill& f : fills) {
      OperationScope op(live, {&big});
      big.WriteRange(f.first, std::vector<std::uint8_t>(f.records * record, f.with));
      op.Commit();
    }
    std::string journal = folder_.Read(kJournalName);
    live.Checkpoint();
    return journal;
  }
  // BIG.DAT back at its '0's and `journal` put back: what a start makes of them.
  RecoveryReport StartFromJournal(std::size_t record, const std::string& journal) {
    folder_.Write("BIG.DAT", std::string(20 * record, '0'));
    folder_.Write(kJournalName, journal);
    return RecoverInterruptedOperation(dir_);
  }

  TempFolder folder_{"operation"};
  DataDir dir_{folder_.path()};
};

TEST_F(Operation, CommittedWritesStay) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  {
    OperationScope op(dir_, {&a, &b});
    a.Write(2, Rec("BBBB"));
    b.Write(1, Rec("XXXX"));
    op.ReplaceSettingLine("TAX.INI", " .07");
    op.Commit();
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaaBBBBcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "XXXXyyyy");
  EXPECT_EQ(folder_.Read("TAX.INI"), " .07\r\n");
  EXPECT_EQ(a.scope(), nullptr);
}

TEST_F(Operation, AFailureInsideRollsBackEveryWriteAndSetting) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&a, &b});
        a.Write(2, Rec("BBBB"));
        a.Write(2, Rec("QQQQ"));
        b.Write(2, Rec("YYYY"));
        op.ReplaceSettingLine("TAX.INI", " .07");
        op.ReplaceSettingLine("NEW.INI", "1");
        a.Write(9, Rec("ZZZZ"));  // outside the file: DiskError
        op.Commit();
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
  EXPECT_EQ(folder_.Read("TAX.INI"), " .06\r\n");
  EXPECT_FALSE(dir_.Exists("NEW.INI"));
  EXPECT_EQ(dir_.ActiveScope(), nullptr);
}

TEST_F(Operation, ARangeWrittenInOneGoIsRolledBackRecordByRecord) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&a});
        a.WriteRange(2, Rec("BBBBCCCC"));
        a.Write(1, Rec("AAAA"));
        a.Write(9, Rec("ZZZZ"));  // outside the file: DiskError
        op.Commit();
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
}

TEST_F(Operation, AnInnerScopeJoinsTheOuterOne) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  DataDir copy = dir_;  // copies share the open operation
  EXPECT_THROW(
      {
        OperationScope outer(dir_, {&a});
        a.Write(1, Rec("AAAA"));
        {
          OperationScope inner(copy, {&b});
          b.Write(1, Rec("XXXX"));
          inner.Commit();  // does nothing: the outer scope ends the operation
        }
        throw std::runtime_error("later step failed");
      },
      std::runtime_error);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
}

// The operation the journal tests run: two record files, a setting replaced, a setting made.
void TwoFileOperation(const DataDir& dir) {
  RecordFile a = dir.OpenRecords("A.DAT", 4);
  RecordFile b = dir.OpenRecords("B.DAT", 4);
  OperationScope op(dir, {&a, &b});
  a.Write(2, std::vector<std::uint8_t>{'B', 'B', 'B', 'B'});
  b.Write(1, std::vector<std::uint8_t>{'X', 'X', 'X', 'X'});
  a.Write(2, std::vector<std::uint8_t>{'Q', 'Q', 'Q', 'Q'});
  op.ReplaceSettingLine("TAX.INI", " .07");
  op.ReplaceSettingLine("NEW.INI", "1");
  a.Write(3, std::vector<std::uint8_t>{'C', 'C', 'C', 'C'});
  op.Commit();
}

TEST_F(Operation, NoFileIsTouchedBeforeCommitAndTheOperationsReadsSeeItsWrites) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  {
    OperationScope op(dir_, {&a});
    a.WriteRange(1, Rec("AAAABBBB"));
    a.Write(2, Rec("QQQQ"));           // over part of a held range
    a.WriteRange(2, Rec("RRRRCCCC"));  // over its end and past it
    a.Write(2, Rec("SSSS"));
    op.ReplaceSettingLine("TAX.INI", " .07");
    EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
    EXPECT_EQ(folder_.Read("TAX.INI"), " .06\r\n");
    EXPECT_FALSE(dir_.Exists(kJournalName));
    // Every read through the folder sees the operation's writes, a file opened meanwhile too.
    RecordFile again = dir_.OpenRecords("A.DAT", 4);
    std::vector<std::uint8_t> all(12);
    again.ReadRange(1, all);
    EXPECT_EQ(std::string(all.begin(), all.end()), "AAAASSSSCCCC");
    EXPECT_EQ(a.Get<Rec4>(2).text(), "SSSS");
    EXPECT_EQ(dir_.ReadFirstItem("TAX.INI"), ".07");
    // A file of the folder written meanwhile without being attached joins the operation.
    RecordFile b = dir_.OpenRecords("B.DAT", 4);
    b.Write(2, Rec("YYYY"));
    EXPECT_EQ(b.scope(), &op);
    EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
    op.Commit();
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "AAAASSSSCCCC");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxYYYY");
  EXPECT_EQ(folder_.Read("TAX.INI"), " .07\r\n");
  // The journal holds the new bytes until a checkpoint makes the files durable.
  std::string journal = folder_.Read(kJournalName);
  EXPECT_EQ(journal.substr(0, 8), "SWJOURNL");
  EXPECT_NE(journal.find("AAAASSSSCCCC"), std::string::npos) << "one entry for the whole run";
  EXPECT_NE(journal.find(" .07"), std::string::npos);
  EXPECT_EQ(journal.find("bbbb"), std::string::npos) << "the new bytes, not the old";
  // A write outside any operation makes the journalled ones durable first.
  a.Write(3, Rec("DDDD"));
  EXPECT_FALSE(dir_.Exists(kJournalName));
  EXPECT_EQ(folder_.Read("A.DAT"), "AAAASSSSDDDD");
}

// A program killed at each change of the operation: the next start finds the files as before
// (killed before its journal entries were whole) or as after (made again from the journal, or
// killed once it was done), never in between.
TEST_F(Operation, AKilledOperationIsWholeOrNotAtAllAtTheNextStart) {
  FaultReport report = RunFaultTests(Installation{dir_, {}},
                                     [](const Installation& in) { TwoFileOperation(in.dir); });
  ASSERT_EQ(report.tallies.size(), 3u);
  EXPECT_GT(report.changes, 10);
  for (const auto& t : report.tallies) {
    // A full disk fails only the changes that need room: its runs end sooner.
    if (t.kind != FaultKind::DiskFull) {
      EXPECT_GE(t.runs, report.changes) << FaultKindName(t.kind);
    }
    if (t.kind == FaultKind::Crash) {
      EXPECT_GT(t.rolled_back, 0) << "killed with the journal in the folder";
      EXPECT_GT(t.before, 0) << "killed before the journal was flushed";
      EXPECT_GT(t.after, 0) << "killed while the files were written";
    }
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaaQQQQCCCC") << "the kit leaves the after state";
  EXPECT_EQ(folder_.Read("NEW.INI"), "1\r\n");
}

// A till's start makes its journal ahead of its first operation. A failure anywhere in that (an
// I/O error, a full disk) leaves nothing the operation trips on: it is made whole all the same,
// its journal begun as ever; a kill leaves the folder as it was, or the operation whole.
TEST_F(Operation, AFaultWhileAStartMakesTheJournalLeavesTheFirstOperationWholeOrNotAtAll) {
  FaultReport report = RunFaultTests(Installation{dir_, {}}, [](const Installation& in) {
    in.dir.Writes().BeginJournal(in.dir);
    TwoFileOperation(in.dir);
  });
  for (const auto& t : report.tallies)
    if (t.kind == FaultKind::FailOnce) {
      // The start's own changes: its journal made, written and flushed, the folder flushed.
      EXPECT_GE(t.after, 4) << "a failure at the start cost the operation";
    }
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaaQQQQCCCC");
}

// A till that made its journal and was killed before it changed anything leaves a journal of no
// operation: the next start removes it without a word, every file as it was.
TEST_F(Operation, AJournalMadeAtAStartAndNeverWrittenIsRemovedSilently) {
  int start_changes = 0;
  {
    auto counted = std::make_shared<FaultyFileSystem>();
    DataDir till(folder_.path());
    till.SetFileSystem(counted);
    till.Writes().BeginJournal(till);
    start_changes = counted->Changes();
    ASSERT_TRUE(till.Exists(kJournalName));
  }
  ASSERT_FALSE(dir_.Exists(kJournalName)) << "a till giving the folder up removes its journal";
  {
    DataDir killed(folder_.path());
    killed.SetFileSystem(std::make_shared<FaultyFileSystem>(FaultKind::Crash, start_changes + 1));
    killed.Writes().BeginJournal(killed);
    EXPECT_THROW(killed.Checkpoint(), SimulatedCrash);  // killed as it gave the folder up
  }
  ASSERT_TRUE(dir_.Exists(kJournalName));
  const RecoveryReport r = RecoverInterruptedOperation(dir_);
  EXPECT_FALSE(r.completed || r.rolled_back || r.zeros_removed);
  EXPECT_FALSE(dir_.Exists(kJournalName));
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
}

TEST_F(Operation, AStartAfterACrashWhileTheFilesWereWrittenMakesTheOperationWhole) {
  // The first crash point at which the journal is whole: every file as after the operation.
  bool found = false;
  for (int n = 1; n < 40 && !found; ++n) {
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write("B.DAT", "xxxxyyyy");
    folder_.Write("TAX.INI", " .06\r\n");
    std::filesystem::remove(folder_ / "NEW.INI");
    {
      DataDir faulty(folder_.path());
      faulty.SetFileSystem(std::make_shared<FaultyFileSystem>(FaultKind::Crash, n));
      EXPECT_THROW(TwoFileOperation(faulty), SimulatedCrash);
    }
    RecoveryReport r = RecoverInterruptedOperation(dir_);
    if (!r.completed) continue;
    found = true;
    EXPECT_FALSE(r.rolled_back);
    EXPECT_EQ(folder_.Read("A.DAT"), "aaaaQQQQCCCC");
    EXPECT_EQ(folder_.Read("B.DAT"), "XXXXyyyy");
    EXPECT_EQ(folder_.Read("TAX.INI"), " .07\r\n");
    EXPECT_EQ(folder_.Read("NEW.INI"), "1\r\n");
    EXPECT_FALSE(dir_.Exists(kJournalName));
    EXPECT_FALSE(dir_.Exists("TAX.INI.new"));
    EXPECT_FALSE(RecoverInterruptedOperation(dir_).completed) << "nothing left to make";
  }
  EXPECT_TRUE(found);
}

TEST_F(Operation, AJournalCutShortMakesOnlyItsWholeOperations) {
  std::string journal;
  {
    DataDir live(folder_.path());
    RecordFile a = live.OpenRecords("A.DAT", 4);
    RecordFile b = live.OpenRecords("B.DAT", 4);
    {
      OperationScope op(live, {&a});
      a.Write(1, Rec("AAAA"));
      op.Commit();
    }
    {
      OperationScope op(live, {&a, &b});
      a.Write(3, Rec("CCCC"));
      b.Write(1, Rec("XXXX"));
      op.Commit();
    }
    journal = folder_.Read(kJournalName);
    live.Checkpoint();
  }
  // Killed while the second operation's entries were written, 7 bytes into its second entry:
  // none of its records was touched. (Each entry for A.DAT starts with 'W', the name's length
  // and the name; with one record it is 28 bytes long.)
  const std::string head(
      "W\x05\x00"
      "A.DAT",
      8);
  const std::size_t second = journal.find(head, journal.find(head) + 1);
  ASSERT_NE(second, std::string::npos);
  folder_.Write("A.DAT", "aaaabbbbcccc");
  folder_.Write("B.DAT", "xxxxyyyy");
  folder_.Write(kJournalName, journal.substr(0, second + 28 + 7) + std::string(100, '\0'));
  RecoveryReport r = RecoverInterruptedOperation(dir_);
  EXPECT_TRUE(r.completed);
  EXPECT_TRUE(r.rolled_back) << "the cut operation is reported";
  EXPECT_EQ(r.files, std::vector<std::string>{"A.DAT"});
  EXPECT_EQ(folder_.Read("A.DAT"), "AAAAbbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
  EXPECT_FALSE(dir_.Exists(kJournalName));

  // An empty journal (killed before its header was written) holds nothing to make, nor does one
  // of zeros after its header (killed before its first entry was whole).
  for (const std::string& left : {std::string(), journal.substr(0, 16) + std::string(64, '\0')}) {
    folder_.Write(kJournalName, left);
    r = RecoverInterruptedOperation(dir_);
    EXPECT_FALSE(r.completed);
    EXPECT_FALSE(r.rolled_back);
    EXPECT_FALSE(dir_.Exists(kJournalName));
    EXPECT_EQ(folder_.Read("A.DAT"), "AAAAbbbbcccc");
  }
}

// The journal grows while it is small: operations that fill what it holds ahead join the same
// generation, and a start made from it makes them all.
TEST_F(Operation, AJournalFilledWhileSmallGrowsAndKeepsEveryOperation) {
  constexpr std::size_t kRecord = 64 * 1024;
  const std::string journal =
      JournalOfFills(kRecord, {
                                  {1, 15, 'a'},  // most of the first megabyte
                                  {3, 4, 'b'},   // does not fit: it grows
                                  {6, 1, 'c'},
                              });
  EXPECT_GT(journal.size(), std::size_t{1} << 20) << "grown";
  EXPECT_EQ(journal[12], 1) << "the first generation still";
  EXPECT_TRUE(StartFromJournal(kRecord, journal).completed);
  const std::string big = folder_.Read("BIG.DAT");
  EXPECT_EQ(big, std::string(2 * kRecord, 'a') + std::string(3 * kRecord, 'b') +
                     std::string(kRecord, 'c') + std::string(9 * kRecord, 'a') +
                     std::string(5 * kRecord, '0'));
}

// The journal starts over once its operations fill what it grows to: the entries of its
// earlier generation behind the new ones are never made again.
TEST_F(Operation, AFullJournalStartsOverAndItsOldEntriesAreNotMadeAgain) {
  constexpr std::size_t kRecord = kJournalStartOver / 16;
  const std::string journal =
      JournalOfFills(kRecord, {
                                  {1, 15, 'a'},  // most of what the journal grows to
                                  {1, 1, 'b'},   // does not fit behind it: it starts over
                                  {2, 1, 'c'},
                              });
  EXPECT_LE(journal.size(), kJournalStartOver) << "started over, not grown";
  EXPECT_EQ(journal[12], 2) << "the second generation";
  const RecoveryReport r = StartFromJournal(kRecord, journal);
  EXPECT_TRUE(r.completed);
  EXPECT_FALSE(r.rolled_back);
  const std::string big = folder_.Read("BIG.DAT");
  EXPECT_EQ(big.substr(0, 2 * kRecord), std::string(kRecord, 'b') + std::string(kRecord, 'c'));
  EXPECT_EQ(big.substr(2 * kRecord), std::string(18 * kRecord, '0')) << "the old entries stayed";
}

TEST_F(Operation, AJournalNamingAFileOutsideTheFolderIsRefused) {
  std::string journal;
  {
    DataDir live(folder_.path());
    RecordFile a = live.OpenRecords("A.DAT", 4);
    OperationScope op(live, {&a});
    a.Write(1, Rec("AAAA"));
    op.Commit();
    journal = folder_.Read(kJournalName);
    live.Checkpoint();
  }
  // The same first entry (19 bytes + "A.DAT" + one record) with its name turned into a path out
  // of the folder (check recomputed).
  std::string entry = journal.substr(16, 28);
  entry.replace(3, 5, "../AA");
  const std::uint32_t h = JournalCheck(
      1, std::span(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size() - 4));
  for (int i = 0; i < 4; ++i) entry[entry.size() - 4 + i] = static_cast<char>(h >> (8 * i));
  folder_.Write("A.DAT", "aaaabbbbcccc");
  folder_.Write(kJournalName, journal.substr(0, 16) + entry + journal.substr(16 + 28));
  EXPECT_THROW(RecoverInterruptedOperation(dir_), DamagedFile);
  EXPECT_TRUE(dir_.Exists(kJournalName)) << "kept for a look, not acted on";
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
}

TEST_F(Operation, ARolledBackGrowingFileGetsItsOldLength) {
  RecordFile s = dir_.OpenOrCreateRecords("S.DAT", 4, /*may_grow=*/true);
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&s});
        s.Write(1, Rec("1111"));
        s.Write(2, Rec("2222"));
        throw DiskError("later step failed");
      },
      DiskError);
  EXPECT_EQ(folder_.Read("S.DAT"), "");
}

TEST_F(Operation, AJournalLeftBehindStopsTheNextOperationBeforeItWrites) {
  folder_.Write(kJournalName, "");
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&a});
        a.Write(1, Rec("AAAA"));
        op.Commit();
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_EQ(folder_.Read(kJournalName), "") << "another program's journal is not written to";
}

// A step committed for later (a reservation before the clerk's form) is journalled and seen,
// but written and flushed only with the next durable commit or a checkpoint; an operation that
// fails meanwhile leaves it standing.
TEST_F(Operation, AStepCommittedForLaterIsMadeWithTheNextDurableCommit) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  {
    OperationScope step(dir_, {&a});
    a.Write(1, Rec("AAAA"));
    step.Commit(OperationScope::Durability::WithNext);
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc") << "not written yet";
  EXPECT_EQ(a.Get<Rec4>(1).text(), "AAAA") << "but seen";
  EXPECT_THROW(
      {
        OperationScope failing(dir_, {&b});
        b.Write(1, Rec("XXXX"));
        a.Write(1, Rec("QQQQ"));
        throw DiskError("later step failed");
      },
      DiskError);
  EXPECT_EQ(a.Get<Rec4>(1).text(), "AAAA") << "the failed operation left the step standing";
  EXPECT_EQ(b.Get<Rec4>(1).text(), "xxxx");
  {
    OperationScope op(dir_, {&b});
    b.Write(2, Rec("YYYY"));
    op.Commit();
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "AAAAbbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxYYYY");

  // A checkpoint makes a step still waiting.
  {
    OperationScope step(dir_, {&a});
    a.Write(3, Rec("CCCC"));
    step.Commit(OperationScope::Durability::WithNext);
  }
  dir_.Checkpoint();
  EXPECT_EQ(folder_.Read("A.DAT"), "AAAAbbbbCCCC");
  EXPECT_FALSE(dir_.Exists(kJournalName));
}

// Killed at every change of a step committed for later and the operation after it: the next
// start finds the files as before both, as after the step alone (its entries reached the
// journal) or as after both, never in between.
TEST_F(Operation, AKilledStepForLaterIsWholeOrNotAtAll) {
  const auto before = FolderSnapshot(folder_.path());
  auto run = [](const DataDir& dir) {
    RecordFile a = dir.OpenRecords("A.DAT", 4);
    RecordFile b = dir.OpenRecords("B.DAT", 4);
    {
      OperationScope step(dir, {&a});
      a.Write(1, Rec("AAAA"));
      step.Commit(OperationScope::Durability::WithNext);
    }
    OperationScope op(dir, {&a, &b});
    a.Write(2, Rec("BBBB"));
    b.Write(1, Rec("XXXX"));
    op.Commit();
  };
  std::set<std::string> seen;
  for (int n = 1; n < 60; ++n) {
    RestoreFolder(folder_.path(), before);
    bool crashed = false;
    {
      DataDir faulty(folder_.path());
      faulty.SetFileSystem(std::make_shared<FaultyFileSystem>(FaultKind::Crash, n));
      try {
        run(faulty);
        faulty.Checkpoint();
      } catch (const SimulatedCrash&) {
        crashed = true;
      }
    }
    RecoverInterruptedOperation(dir_);
    const std::string a = folder_.Read("A.DAT");
    const std::string b = folder_.Read("B.DAT");
    const std::string state = a == "aaaabbbbcccc" && b == "xxxxyyyy"   ? "before"
                              : a == "AAAAbbbbcccc" && b == "xxxxyyyy" ? "after the step"
                              : a == "AAAABBBBcccc" && b == "XXXXyyyy" ? "after both"
                                                                       : "in between";
    EXPECT_NE(state, "in between") << "killed at change " << n << ": " << a << " " << b;
    seen.insert(state);
    if (!crashed) break;
  }
  EXPECT_EQ(seen.size(), 3u);
}

// A journal written by hand: the header of generation 1 and entries with their checks, in the
// format of `version`.
std::string HandJournal(
    const std::vector<std::tuple<char, std::string, std::uint64_t, std::string>>& entries,
    std::uint32_t version = kJournalVersion) {
  auto le = [](std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
  };
  std::string journal = std::string("SWJOURNL") + le(version, 4) + le(1, 4);
  for (const auto& [kind, name, position, data] : entries) {
    std::string e = std::string(1, kind) + le(name.size(), 2) + name + le(position, 8) +
                    le(data.size(), 4) + data;
    e += le(JournalCheck(1, std::span(reinterpret_cast<const std::uint8_t*>(e.data()), e.size()),
                         version),
            4);
    journal += e;
  }
  return journal;
}

TEST_F(Operation, TheStartMakesAFileAPowerCutLostAndRefusesAnEntryPastAnyFilesEnd) {
  // A file the operation created (growing, empty before it) whose folder entry did not survive;
  // in a journal of this version and in one an earlier program left.
  for (std::uint32_t version : {kJournalVersion, kOldestJournalVersion}) {
    folder_.Write(kJournalName,
                  HandJournal({{'W', "NEW.DAT", 0, "11112222"}, {'C', "", 1, ""}}, version));
    RecoveryReport r = RecoverInterruptedOperation(dir_);
    EXPECT_TRUE(r.completed) << "version " << version;
    EXPECT_EQ(folder_.Read("NEW.DAT"), "11112222") << "version " << version;
    EXPECT_FALSE(dir_.Exists(kJournalName));
    std::filesystem::remove(folder_ / std::string("NEW.DAT"));
  }
  // Entries whose checks are another version's end the journal there: nothing is made.
  std::string mixed =
      HandJournal({{'W', "NEW.DAT", 0, "11112222"}, {'C', "", 1, ""}}, kOldestJournalVersion);
  mixed[8] = static_cast<char>(kJournalVersion);
  folder_.Write(kJournalName, mixed);
  EXPECT_FALSE(RecoverInterruptedOperation(dir_).completed);
  EXPECT_FALSE(dir_.Exists("NEW.DAT"));
  // A version no program wrote is refused, kept for a look.
  std::string unknown = HandJournal({{'C', "", 0, ""}});
  unknown[8] = static_cast<char>(kJournalVersion + 1);
  folder_.Write(kJournalName, unknown);
  EXPECT_THROW(RecoverInterruptedOperation(dir_), DamagedFile);
  EXPECT_TRUE(dir_.Exists(kJournalName));
  std::filesystem::remove(folder_ / std::string(kJournalName));

  folder_.Write(kJournalName,
                HandJournal({{'W', "A.DAT", std::uint64_t{1} << 41, "AAAA"}, {'C', "", 1, ""}}));
  EXPECT_THROW(RecoverInterruptedOperation(dir_), DamagedFile);
  EXPECT_TRUE(dir_.Exists(kJournalName));
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");

  // A journal larger than any this program writes is refused before it is read into memory.
  std::filesystem::resize_file(folder_ / std::string(kJournalName), std::uint64_t{5} << 30);
  EXPECT_THROW(RecoverInterruptedOperation(dir_), DamagedFile);
  EXPECT_TRUE(dir_.Exists(kJournalName));
}

// A store opened inside a bigger operation may close its files before the outer scope ends (or
// keep them in a vector that grows): the outer rollback still reaches their writes.
TEST_F(Operation, FilesClosedOrMovedBeforeTheOuterScopeEndsAreStillRolledBack) {
  EXPECT_THROW(
      {
        OperationScope outer(dir_, {});
        {
          RecordFile a = dir_.OpenRecords("A.DAT", 4);
          OperationScope inner(dir_, {&a});
          a.Write(1, Rec("AAAA"));
          inner.Commit();
        }  // `a` closed here
        std::vector<RecordFile> files;
        files.push_back(dir_.OpenRecords("B.DAT", 4));
        outer.Attach(files[0]);
        files[0].Write(2, Rec("YYYY"));
        for (int i = 0; i < 8; ++i) files.push_back(dir_.OpenRecords("A.DAT", 4));  // moves it
        files[0].Write(1, Rec("XXXX"));
        throw DiskError("later step failed");
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
  EXPECT_FALSE(dir_.Exists(kJournalName));

  {
    OperationScope outer(dir_, {});
    {
      RecordFile a = dir_.OpenRecords("A.DAT", 4);
      outer.Attach(a);
      a.Write(3, Rec("CCCC"));
    }
    outer.Commit();
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbCCCC");
}

TEST_F(Operation, AnOpenGrowingFileCountsItsOldRecordsAfterARollback) {
  RecordFile s = dir_.OpenOrCreateRecords("S.DAT", 4, /*may_grow=*/true);
  s.Write(1, Rec("1111"));
  try {
    OperationScope op(dir_, {&s});
    s.Write(2, Rec("2222"));
    s.Write(3, Rec("3333"));
    throw DiskError("later step failed");
  } catch (const DiskError&) {
  }
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Get<Rec4>(1).text(), "1111");
  s.Write(2, Rec("2222"));  // the record just past the end again, not one past a gap
  EXPECT_EQ(folder_.Read("S.DAT"), "11112222");
}

volatile std::sig_atomic_t g_terms = 0;
extern "C" void CountTerm(int) { g_terms = g_terms + 1; }

TEST_F(Operation, ATermSignalWaitsForTheOperationToEnd) {
  struct sigaction count {
  }, old{};
  count.sa_handler = CountTerm;
  sigaction(SIGTERM, &count, &old);
  g_terms = 0;
  {
    RecordFile a = dir_.OpenRecords("A.DAT", 4);
    OperationScope op(dir_, {&a});
    a.Write(1, Rec("AAAA"));
    raise(SIGTERM);
    EXPECT_EQ(g_terms, 0) << "held while the operation runs";
    a.Write(2, Rec("BBBB"));
    op.Commit();
    EXPECT_EQ(g_terms, 1) << "delivered once it is done";
  }
  sigaction(SIGTERM, &old, nullptr);
  EXPECT_EQ(folder_.Read("A.DAT"), "AAAABBBBcccc");
}

}  // namespace
}  // namespace shelfward

namespace shelfward {
namespace {

// A file system whose every change asks `plan` first: the plan may throw DiskError (a failed
// change) or SimulatedCrash (then no later change is made). `what` is "write NAME", "cut NAME",
// "flush NAME", "rename NAME", "remove NAME", "create NAME" or "flush folder"; `offset` the
// write's offset.
class ScriptedFileSystem : public FileSystem {
 public:
  using Plan = std::function<void(const std::string& what, std::uint64_t offset)>;
  Plan plan = [](const std::string&, std::uint64_t) {};
  std::optional<std::uint64_t> free;  // what FreeBytes tells

  bool Step(const std::string& what, std::uint64_t offset = 0) {
    if (crashed_) return false;
    try {
      plan(what, offset);
    } catch (const SimulatedCrash&) {
      crashed_ = true;
      throw;
    }
    return true;
  }
  bool Crashed() const { return crashed_; }

  std::unique_ptr<Storage> Open(const std::filesystem::path& path, bool create) override {
    const std::string name = path.filename().string();
    std::error_code ec;
    if (create && !std::filesystem::exists(path, ec) && !Step("create " + name))
      throw SimulatedCrash{};
    // Opening is no change, but may fail (too many open files, an I/O error).
    if (!crashed_) plan("open " + name, 0);
    return std::make_unique<Scripted>(*this, real_.Open(path, create), name);
  }
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (Step("rename " + to.filename().string())) real_.Rename(from, to);
  }
  bool RenameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    if (!Step("rename " + to.filename().string())) return true;
    return real_.RenameNoReplace(from, to);
  }
  void Remove(const std::filesystem::path& path) override {
    if (Step("remove " + path.filename().string())) real_.Remove(path);
  }
  void SyncFolder(const std::filesystem::path& folder) override {
    if (Step("flush folder")) real_.SyncFolder(folder);
  }
  std::optional<std::uint64_t> FreeBytes(const std::filesystem::path&) override { return free; }

 private:
  class Scripted : public Storage {
   public:
    Scripted(ScriptedFileSystem& fs, std::unique_ptr<Storage> real, std::string name)
        : fs_(fs), real_(std::move(real)), name_(std::move(name)) {}
    std::uint64_t Size() override { return real_->Size(); }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (!fs_.Crashed()) fs_.plan("read " + name_, offset);
      real_->ReadAt(offset, out);
    }
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override {
      if (fs_.Step("write " + name_, offset)) real_->WriteAt(offset, in);
    }
    void Truncate(std::uint64_t size) override {
      if (fs_.Step("cut " + name_)) real_->Truncate(size);
    }
    void Sync() override {
      if (fs_.Step("flush " + name_)) real_->Sync();
    }

   private:
    ScriptedFileSystem& fs_;
    std::unique_ptr<Storage> real_;
    std::string name_;
  };
  RealFileSystem real_;
  bool crashed_ = false;
};

// A journal that must start over (it is as large as it grows) but whose new header cannot be
// written: the operation asking for room fails, and a later, smaller operation that still fits
// behind the old entries is journalled with the new generation's check under the old
// generation's header. Killed while that operation's files are written, the next start must
// make it whole.
TEST_F(Operation, AFailedStartOverLeavesTheNextOperationRecoverable) {
  constexpr std::size_t kRecord = kJournalStartOver / 16;
  folder_.Write("BIG.DAT", std::string(20 * kRecord, '0'));
  auto fs = std::make_shared<ScriptedFileSystem>();
  {
    DataDir live(folder_.path());
    live.SetFileSystem(fs);
    RecordFile big = live.OpenRecords("BIG.DAT", kRecord);
    RecordFile a = live.OpenRecords("A.DAT", 4);
    auto operation = [&](std::int64_t first, std::int64_t records, char fill) {
      OperationScope op(live, {&big, &a});
      big.WriteRange(first, std::vector<std::uint8_t>(records * kRecord, fill));
      if (fill == 'c') a.Write(1, Rec("AAAA"));
      op.Commit();
    };
    operation(1, 14, 'a');  // most of what the journal grows to
    // Two records do not fit behind it: the start over fails at the new header.
    fs->plan = [](const std::string& what, std::uint64_t offset) {
      if (what == "write SHELFWARD.JNL" && offset == 0) throw DiskError("header (simulated)");
    };
    EXPECT_THROW(operation(1, 2, 'b'), DiskError);
    // One record fits; killed after A.DAT was written, before BIG.DAT.
    fs->plan = [](const std::string& what, std::uint64_t) {
      if (what == "write BIG.DAT") throw SimulatedCrash{};
    };
    EXPECT_THROW(operation(2, 1, 'c'), SimulatedCrash);
  }
  ASSERT_EQ(folder_.Read("A.DAT"), "AAAAbbbbcccc") << "killed after A.DAT was written";
  RecoverInterruptedOperation(dir_);
  const std::string big = folder_.Read("BIG.DAT");
  EXPECT_EQ(big[kRecord], 'c')
      << "record 2 begins with '" << big[kRecord] << "'; "
      << "the last operation was reported done; A.DAT holds it, BIG.DAT must too";
}

// A step committed for later whose making at a checkpoint fails is put back and its entries cut
// from the journal; it must not be made again later without entries to finish it.
TEST_F(Operation, AStepForLaterWhoseCheckpointFailedIsNeverMadeWithoutItsJournal) {
  auto fs = std::make_shared<ScriptedFileSystem>();
  {
    DataDir live(folder_.path());
    live.SetFileSystem(fs);
    RecordFile a = live.OpenRecords("A.DAT", 4);
    RecordFile b = live.OpenRecords("B.DAT", 4);
    {
      OperationScope step(live, {&a, &b});
      a.Write(1, Rec("AAAA"));
      b.Write(1, Rec("XXXX"));
      step.Commit(OperationScope::Durability::WithNext);
    }
    bool failed = false;
    fs->plan = [&failed](const std::string& what, std::uint64_t) {
      if (what == "write B.DAT" && !failed) {
        failed = true;
        throw DiskError("B.DAT (simulated)");
      }
    };
    EXPECT_THROW(live.Checkpoint(), DiskError);
    // The program goes on; the next checkpoint (here: giving up the folder) is killed after
    // A.DAT was written, before B.DAT.
    fs->plan = [](const std::string& what, std::uint64_t) {
      if (what == "write B.DAT") throw SimulatedCrash{};
    };
    try {
      live.Checkpoint();
    } catch (const SimulatedCrash&) {
    } catch (const DiskError&) {
    }
  }
  RecoverInterruptedOperation(dir_);
  const std::string a = folder_.Read("A.DAT");
  const std::string b = folder_.Read("B.DAT");
  EXPECT_TRUE((a == "aaaabbbbcccc" && b == "xxxxyyyy") || (a == "AAAAbbbbcccc" && b == "XXXXyyyy"))
      << "half a step: " << a << " " << b;
}

// A step committed for later whose entries could not be written to the journal is reported
// failed; the next start must not make it.
TEST_F(Operation, AStepForLaterReportedFailedIsNotMadeByTheNextStart) {
  auto fs = std::make_shared<ScriptedFileSystem>();
  {
    DataDir live(folder_.path());
    live.SetFileSystem(fs);
    RecordFile a = live.OpenRecords("A.DAT", 4);
    bool failed = false;
    fs->plan = [&failed](const std::string& what, std::uint64_t) {
      if (what == "write SHELFWARD.JNL" && !failed) {
        failed = true;
        throw DiskError("no space left on the device (simulated)");
      }
    };
    EXPECT_THROW(
        {
          OperationScope step(live, {&a});
          a.Write(1, Rec("AAAA"));
          step.Commit(OperationScope::Durability::WithNext);
        },
        DiskError);
    EXPECT_EQ(a.Get<Rec4>(1).text(), "aaaa") << "the program reports the step dropped";
    // Killed before the journal is removed.
    fs->plan = [](const std::string& what, std::uint64_t) {
      if (what.rfind("open", 0) != 0) throw SimulatedCrash{};
    };
    try {
      live.Checkpoint();
    } catch (const SimulatedCrash&) {
    }
  }
  RecoverInterruptedOperation(dir_);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc") << "a step reported failed was made";
}

// Every read through the folder's record files sees what the open operation holds, the records
// a growing file gains included, also through a file opened after the write.
TEST_F(Operation, AFileOpenedAfterAHeldGrowthCountsTheNewRecords) {
  RecordFile g = dir_.OpenOrCreateRecords("G.DAT", 4, /*may_grow=*/true);
  OperationScope op(dir_, {&g});
  g.Write(1, Rec("GGGG"));
  RecordFile again = dir_.OpenRecords("G.DAT", 4);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again.Get<Rec4>(1).text(), "GGGG");
  op.Commit();
}

// The plan of one failing change (or read): `what` fails once with DiskError.
ScriptedFileSystem::Plan FailOnceAt(std::string what) {
  return [what = std::move(what), failed = false](const std::string& now, std::uint64_t) mutable {
    if (now != what || failed) return;
    failed = true;
    throw DiskError(what + " (simulated)");
  };
}

// Killed at the first change from now on.
void CrashAtNextChange(ScriptedFileSystem& fs) {
  fs.plan = [](const std::string& what, std::uint64_t) {
    if (what.rfind("open", 0) != 0 && what.rfind("read", 0) != 0) throw SimulatedCrash{};
  };
}

// A durable commit that fails drops the steps committed for later with it (the screen that
// reserved a slot ends on the failure and never cancels the reservation).
TEST_F(Operation, AFailedDurableCommitDropsTheStepForLater) {
  auto fs = std::make_shared<ScriptedFileSystem>();
  DataDir live(folder_.path());
  live.SetFileSystem(fs);
  RecordFile a = live.OpenRecords("A.DAT", 4);
  RecordFile b = live.OpenRecords("B.DAT", 4);
  {
    OperationScope step(live, {&a});
    a.Write(1, Rec("AAAA"));
    step.Commit(OperationScope::Durability::WithNext);
  }
  fs->plan = FailOnceAt("flush SHELFWARD.JNL");
  EXPECT_THROW(
      {
        OperationScope op(live, {&b});
        b.Write(1, Rec("XXXX"));
        op.Commit();
      },
      DiskError);
  live.Checkpoint();
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc") << "the step outlived the failed commit";
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
}

// A step for later holds on to the storage of the file it wrote: the file (and the store that
// opened it) may be gone before the step is made, with the next durable commit or a checkpoint.
// Should the write of that storage fail then, nothing of the step or of the commit is made, and
// the folder goes on working.
TEST_F(Operation, AStepForLaterOutlivesItsClosedFileAndFailsWhole) {
  for (const char* failing : {"", "write A.DAT"}) {
    SCOPED_TRACE(failing);
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write("B.DAT", "xxxxyyyy");
    auto fs = std::make_shared<ScriptedFileSystem>();
    DataDir live(folder_.path());
    live.SetFileSystem(fs);
    {
      DataDir copy = live;  // a store of its own, dropped before the step is made
      RecordFile a = copy.OpenRecords("A.DAT", 4);
      OperationScope step(copy, {&a});
      a.Write(2, Rec("BBBB"));
      step.Commit(OperationScope::Durability::WithNext);
    }
    RecordFile b = live.OpenRecords("B.DAT", 4);
    EXPECT_EQ(live.OpenRecords("A.DAT", 4).Get<Rec4>(2).text(), "BBBB") << "seen meanwhile";
    if (*failing != 0) fs->plan = FailOnceAt(failing);
    bool threw = false;
    try {
      OperationScope op(live, {&b});
      b.Write(1, Rec("XXXX"));
      op.Commit();
    } catch (const DiskError&) {
      threw = true;
    }
    EXPECT_EQ(threw, *failing != 0);
    live.Checkpoint();
    EXPECT_EQ(folder_.Read("A.DAT"), threw ? "aaaabbbbcccc" : "aaaaBBBBcccc");
    EXPECT_EQ(folder_.Read("B.DAT"), threw ? "xxxxyyyy" : "XXXXyyyy");
    // The folder goes on: a step for later and a checkpoint after the failure are made.
    {
      RecordFile a = live.OpenRecords("A.DAT", 4);
      OperationScope step(live, {&a});
      a.Write(3, Rec("CCCC"));
      step.Commit(OperationScope::Durability::WithNext);
    }
    live.Checkpoint();
    EXPECT_EQ(folder_.Read("A.DAT").substr(8), "CCCC");
    EXPECT_FALSE(live.Exists(kJournalName));
  }
}

// Several steps committed for later, then a durable commit that fails at one change after
// another: after a checkpoint and a start, the files hold all of it (the steps and the
// operation) or none of it, and a commit that threw never shows its own writes.
TEST_F(Operation, StepsForLaterAndAFailedDurableCommitAreAllOrNothing) {
  const std::string kBefore = "aaaabbbbcccc|xxxxyyyy", kAfter = "AAAAbbbbCCCC|xxxxYYYY";
  for (const char* failing : {"write SHELFWARD.JNL", "flush SHELFWARD.JNL", "flush folder",
                              "write A.DAT", "write B.DAT", "flush A.DAT", "flush B.DAT"}) {
    SCOPED_TRACE(failing);
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write("B.DAT", "xxxxyyyy");
    auto fs = std::make_shared<ScriptedFileSystem>();
    bool threw = false;
    {
      DataDir live(folder_.path());
      live.SetFileSystem(fs);
      RecordFile a = live.OpenRecords("A.DAT", 4);
      RecordFile b = live.OpenRecords("B.DAT", 4);
      for (std::uint32_t record : {1u, 3u}) {
        OperationScope step(live, {&a});
        a.Write(record, Rec(record == 1 ? "AAAA" : "CCCC"));
        step.Commit(OperationScope::Durability::WithNext);
      }
      fs->plan = FailOnceAt(failing);
      try {
        OperationScope op(live, {&b});
        b.Write(2, Rec("YYYY"));
        op.Commit();
      } catch (const DiskError&) {
        threw = true;
        EXPECT_EQ(b.Get<Rec4>(2).text(), "yyyy") << "a failed commit's write is seen";
      }
      try {
        live.Checkpoint();
      } catch (const DiskError&) {
      }
    }
    RecoverInterruptedOperation(dir_);
    const std::string now = folder_.Read("A.DAT") + "|" + folder_.Read("B.DAT");
    EXPECT_TRUE(now == kBefore || now == kAfter) << now;
    if (threw) {
      EXPECT_EQ(now, kBefore) << "an operation reported failed was made";
    }
  }
}

// A commit that fails while reading the old bytes (after its entries were flushed) is reported
// failed: the next start must not make it.
TEST_F(Operation, ACommitFailingToReadTheOldBytesLeavesNoOperationInTheJournal) {
  auto fs = std::make_shared<ScriptedFileSystem>();
  {
    DataDir live(folder_.path());
    live.SetFileSystem(fs);
    RecordFile a = live.OpenRecords("A.DAT", 4);
    EXPECT_THROW(
        {
          OperationScope op(live, {&a});
          a.Write(2, Rec("BBBB"));
          fs->plan = FailOnceAt("read A.DAT");
          op.Commit();
        },
        DiskError);
    EXPECT_EQ(a.Get<Rec4>(2).text(), "bbbb") << "reported failed";
    CrashAtNextChange(*fs);
    try {
      live.Checkpoint();
    } catch (const SimulatedCrash&) {
    }
  }
  RecoverInterruptedOperation(dir_);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc") << "an operation reported failed was made";
}

// An entry with a valid check that no operation of these programs could have written makes the
// journal damaged: a message naming the journal and what is wrong, and nothing written.
TEST_F(Operation, AnEntryPastAFilesEndOrOutsideTheInstallationMakesTheJournalDamaged) {
  const JournalBounds bounds = [](std::string_view name) -> std::optional<std::uint64_t> {
    if (name == "A.DAT") return 12;
    if (name == "B.DAT") return 8;
    if (name == "TAX.INI") return 1024;
    return std::nullopt;
  };
  using Entries = std::vector<std::tuple<char, std::string, std::uint64_t, std::string>>;
  const struct {
    const char* what;
    Entries entries;
    const char* message;
  } cases[] = {
      {"one record past the end", {{'W', "A.DAT", 12, "AAAA"}, {'C', "", 1, ""}}, "past the 12"},
      {"1 GB past the end", {{'W', "A.DAT", 1u << 30, "AAAA"}, {'C', "", 1, ""}}, "past the 12"},
      {"2^40 - 102",
       {{'W', "A.DAT", (std::uint64_t{1} << 40) - 102, "AAAA"}, {'C', "", 1, ""}},
       "past the 12"},
      {"near 2^62",
       {{'W', "A.DAT", (std::uint64_t{1} << 62) - 2, "AAAA"}, {'C', "", 1, ""}},
       "past any file's end"},
      {"no file of the installation",
       {{'W', "ZZZ.DAT", 0, "AAAA"}, {'C', "", 1, ""}},
       "ZZZ.DAT, which is no file"},
      {"a 300-character name",
       {{'W', std::string(300, 'N'), 0, "AAAA"}, {'C', "", 1, ""}},
       "no operation writes"},
      {"a settings file too long",
       {{'S', "TAX.INI", 0, std::string(2000, '1')}, {'C', "", 1, ""}},
       "past the 1024"},
      {"a commit counting more entries than precede it",
       {{'W', "A.DAT", 0, "AAAA"}, {'C', "", 3, ""}},
       "cut apart"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Write(kJournalName, HandJournal(c.entries));
    try {
      RecoverInterruptedOperation(dir_, bounds);
      ADD_FAILURE() << "made";
    } catch (const DamagedFile& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(kJournalName)), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dir_.Exists(kJournalName));
    EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
    EXPECT_EQ(folder_.Read("TAX.INI"), " .06\r\n");
    EXPECT_FALSE(dir_.Exists("ZZZ.DAT"));
  }
  // Inside the bounds, up to the last byte: made.
  folder_.Write(kJournalName, HandJournal({{'W', "A.DAT", 8, "CCCC"}, {'C', "", 1, ""}}));
  EXPECT_TRUE(RecoverInterruptedOperation(dir_, bounds).completed);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbCCCC");
}

// A commit entry counting more entries than its own operation has (those of the operation
// before it counted too) or fewer: the journal is damaged, and nothing is made, not even the
// sound operation before it.
TEST_F(Operation, ACommitCountingOtherThanItsOwnEntriesMakesNothing) {
  using Entries = std::vector<std::tuple<char, std::string, std::uint64_t, std::string>>;
  const Entries cases[] = {
      {{'W', "A.DAT", 0, "AAAA"}, {'C', "", 1, ""}, {'W', "B.DAT", 0, "XXXX"}, {'C', "", 3, ""}},
      {{'W', "A.DAT", 0, "AAAA"}, {'C', "", 1, ""}, {'W', "B.DAT", 0, "XXXX"}, {'C', "", 0, ""}},
      {{'W', "A.DAT", 0, "AAAA"}, {'C', "", 2, ""}},
  };
  for (const Entries& entries : cases) {
    SCOPED_TRACE(entries.size());
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write(kJournalName, HandJournal(entries));
    EXPECT_THROW(RecoverInterruptedOperation(dir_), DamagedFile);
    EXPECT_TRUE(dir_.Exists(kJournalName));
    EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc") << "made before the damage was seen";
    EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
  }
}

// The lock given up while its folder lives on (the program's end) leaves no journal behind.
TEST_F(Operation, TheLockGivenUpLeavesNoJournal) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  {
    FolderLock lock(dir_);
    OperationScope op(dir_, {&a});
    a.Write(1, Rec("AAAA"));
    op.Commit();
    EXPECT_TRUE(dir_.Exists(kJournalName));
  }
  EXPECT_FALSE(dir_.Exists(kJournalName));
  EXPECT_EQ(folder_.Read("A.DAT"), "AAAAbbbbcccc");
}

// Hand-made journals cut at the end: inside the last entry's check bytes with nothing after it
// (the operation is cut short, dropped), and an operation whole before it (made).
TEST_F(Operation, AJournalEndingInsideTheLastChecksBytesDropsOnlyThatOperation) {
  const std::string two = HandJournal(
      {{'W', "A.DAT", 0, "AAAA"}, {'C', "", 1, ""}, {'W', "B.DAT", 0, "XXXX"}, {'C', "", 1, ""}});
  for (std::size_t cut = 1; cut < 4; ++cut) {
    SCOPED_TRACE(cut);
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write(kJournalName, two.substr(0, two.size() - cut));
    RecoveryReport r = RecoverInterruptedOperation(dir_);
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.rolled_back);
    EXPECT_EQ(folder_.Read("A.DAT"), "AAAAbbbbcccc");
    EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
    EXPECT_EQ(r.files, std::vector<std::string>{"B.DAT"});
    EXPECT_FALSE(dir_.Exists(kJournalName));
  }
}

// A new journal's first flush cut short by a power cut can leave a file of its length holding
// nothing but zeros: no operation was committed in it, and the start goes on.
TEST_F(Operation, AJournalOfZerosIsRemovedInsteadOfStoppingEveryStart) {
  for (std::size_t size : {std::size_t{16}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    folder_.Write(kJournalName, std::string(size, '\0'));
    RecoveryReport r = RecoverInterruptedOperation(dir_);
    EXPECT_TRUE(r.zeros_removed);
    EXPECT_FALSE(r.completed || r.rolled_back);
    EXPECT_FALSE(dir_.Exists(kJournalName));
    EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  }
  // Not all zeros and no header: still damaged.
  folder_.Write(kJournalName, std::string(4095, '\0') + "x");
  EXPECT_THROW(RecoverInterruptedOperation(dir_), DamagedFile);
}

// The zeros written ahead must never take the last free space: a write of them failing part-way
// is cut back at once, and with little room left none are written.
TEST_F(Operation, TheZerosAheadNeverTakeTheLastFreeSpace) {
  const std::filesystem::path journal = folder_ / std::string(kJournalName);
  auto commit = [this](const std::shared_ptr<ScriptedFileSystem>& fs, std::string_view rec) {
    DataDir live(folder_.path());
    live.SetFileSystem(fs);
    RecordFile a = live.OpenRecords("A.DAT", 4);
    OperationScope op(live, {&a});
    a.Write(1, Rec(rec));
    op.Commit();
    return std::filesystem::file_size(folder_ / std::string(kJournalName));
  };
  {
    // The disk fills up during the zeros (a new journal's first write past its header): the
    // file system had taken part of them.
    auto fs = std::make_shared<ScriptedFileSystem>();
    bool full = false;
    fs->plan = [&journal, &full](const std::string& what, std::uint64_t offset) {
      if (what == "write SHELFWARD.JNL" && offset >= 16 && !full) {
        full = true;
        std::filesystem::resize_file(journal, kJournalAhead / 2);
        throw DiskError("cannot write SHELFWARD.JNL: No space left on device (simulated)");
      }
    };
    EXPECT_LT(commit(fs, "AAAA"), 1024u) << "the zeros that did fit are still in the journal";
  }
  std::filesystem::remove(journal);
  {
    // Less free than the zeros twice over and a step more: no zeros ahead at all.
    auto fs = std::make_shared<ScriptedFileSystem>();
    fs->free = 2 * kJournalAhead;
    EXPECT_LT(commit(fs, "QQQQ"), 1024u);
    EXPECT_EQ(folder_.Read("A.DAT"), "QQQQbbbbcccc");
  }
  std::filesystem::remove(journal);
  {
    auto fs = std::make_shared<ScriptedFileSystem>();
    fs->free = std::uint64_t{1} << 30;
    EXPECT_EQ(commit(fs, "RRRR"), kJournalAhead) << "plenty of room: zeros ahead";
  }
}

// Once the journal holds an operation's commit it is done: a file write failing, and the putting
// back failing too, must not be reported as "nothing changed" (the clerk would store the sale
// again). The operation is written forward, now or when the program gives up its folder.
TEST_F(Operation, ACommittedOperationWhoseFilesFailIsDoneNotReportedUnchanged) {
  for (bool lasting : {false, true}) {
    SCOPED_TRACE(lasting ? "B.DAT keeps failing" : "B.DAT fails once");
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write("B.DAT", "xxxxyyyy");
    auto fs = std::make_shared<ScriptedFileSystem>();
    int b_writes = 0;
    fs->plan = [&](const std::string& what, std::uint64_t offset) {
      if (what == "write B.DAT" && (lasting || ++b_writes == 1))
        throw DiskError("cannot write B.DAT (simulated)");
      // Putting A.DAT's old bytes back fails (its new ones were written at offset 0).
      if (what == "write A.DAT" && offset == 0 && b_writes + (lasting ? 1 : 0) > 0 &&
          folder_.Read("A.DAT")[0] == 'A')
        throw DiskError("cannot write A.DAT (simulated)");
    };
    {
      DataDir live(folder_.path());
      live.SetFileSystem(fs);
      RecordFile a = live.OpenRecords("A.DAT", 4);
      RecordFile b = live.OpenRecords("B.DAT", 4);
      OperationScope::Completion done = OperationScope::Completion::Written;
      {
        OperationScope op(live, {&a, &b});
        a.Write(1, Rec("AAAA"));
        b.Write(1, Rec("XXXX"));
        done = op.Commit();
      }
      EXPECT_EQ(done, lasting ? OperationScope::Completion::FromJournal
                              : OperationScope::Completion::Written);
      EXPECT_EQ(a.Get<Rec4>(1).text(), "AAAA");
      EXPECT_EQ(b.Get<Rec4>(1).text(), "XXXX") << "every read sees the operation";
      if (lasting) {
        EXPECT_TRUE(live.Writes().Unfinished());
        OperationScope next(live, {&a});
        a.Write(2, Rec("BBBB"));
        EXPECT_THROW(next.Commit(), DiskError) << "refused until the operation is completed";
      }
      fs->plan = [](const std::string&, std::uint64_t) {};
      live.Checkpoint();  // the program gives up its folder
    }
    EXPECT_EQ(folder_.Read("A.DAT"), "AAAAbbbbcccc");
    EXPECT_EQ(folder_.Read("B.DAT"), "XXXXyyyy");
    EXPECT_FALSE(dir_.Exists(kJournalName));
  }
}

// The entry check as the journal's format states it, over one buffer: lanes of FNV-1a's 64-bit
// step (one in version 2, four in version 3) over the generation, word k of the bytes (little
// endian, the last filled up with zeros) into lane k mod L, the lanes into lane 0, their number.
std::uint32_t CheckAsStated(std::uint32_t generation, const std::vector<std::uint8_t>& bytes,
                            std::uint32_t version) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  const std::size_t lanes = version >= 3 ? 4 : 1;
  std::vector<std::uint64_t> h(lanes);
  for (std::size_t j = 0; j < lanes; ++j)
    h[j] = (14695981039346656037ull ^ generation ^ (std::uint64_t{j} << 32)) * kPrime;
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < 8 && i + k < bytes.size(); ++k)
      w |= std::uint64_t{bytes[i + k]} << (8 * k);
    std::uint64_t& lane = h[(i / 8) % lanes];
    lane = (lane ^ w) * kPrime;
  }
  std::uint64_t x = h[0];
  for (std::size_t j = 1; j < lanes; ++j) x = (x ^ h[j]) * kPrime;
  x = (x ^ bytes.size()) * kPrime;
  return static_cast<std::uint32_t>(x ^ (x >> 32));
}

TEST(JournalChecker, PiecesOfEveryAlignmentGiveTheOneBufferCheck) {
  // Past five blocks of four words, so that every lane wraps and a piece may start in any lane.
  std::vector<std::uint8_t> bytes(173);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
  const std::span<const std::uint8_t> all(bytes);
  for (std::uint32_t version : {kOldestJournalVersion, kJournalVersion}) {
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + n);
      const std::uint32_t whole = CheckAsStated(7, head, version);
      ASSERT_EQ(JournalCheck(7, head, version), whole) << "version " << version << ", " << n;
      // Cut in two and in three at every place, empty pieces included.
      for (std::size_t a = 0; a <= n; ++a) {
        for (std::size_t b = a; b <= n; ++b) {
          JournalChecker check(7, version);
          check.Add(all.subspan(0, a));
          check.Add(all.subspan(a, b - a));
          check.Add(all.subspan(b, n - b));
          ASSERT_EQ(check.Value(), whole)
              << "version " << version << ", " << n << " bytes cut at " << a << " and " << b;
        }
      }
      // In pieces of one size, every size up to five words.
      for (std::size_t size = 1; size <= 41; ++size) {
        JournalChecker check(7, version);
        for (std::size_t at = 0; at < n; at += size)
          check.Add(all.subspan(at, std::min(size, n - at)));
        ASSERT_EQ(check.Value(), whole)
            << "version " << version << ", " << n << " bytes in pieces of " << size;
      }
    }
    EXPECT_NE(CheckAsStated(8, bytes, version), CheckAsStated(7, bytes, version))
        << "the generation counts";
  }
  // Words in another order: the lanes keep their places.
  std::vector<std::uint8_t> swapped = bytes;
  std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
  EXPECT_NE(JournalCheck(7, swapped), JournalCheck(7, bytes));
}

}  // namespace
}  // namespace shelfward
