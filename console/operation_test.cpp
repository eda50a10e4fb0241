/*
 * Runs operations on small files in a temporary folder and compares the bytes left on disk after a
 * commit, an exception, a simulated crash or a damaged journal. Old contents are lower case and
 * new ones mostly upper case, so a half-done change shows up in the comparison. Failures inside a
 * scope come from a write outside the file or an explicit throw; crashes come from the fault
 * injection kit or from a journal edited by hand and then given to RecoverInterruptedOperation.
 * The hand edits depend on the journal's byte layout and must change with it.
 */
#include "console/operation.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <stdexcept>

#include "console/errors.h"
#include "console/fault_injection.h"
#include "console/fault_test_kit.h"
#include "console/temp_folder.h"

namespace shelfward {
namespace {

// Read through Get in the growing-file test; its 4 bytes match the record length used for the
// files here.
struct Rec4 {
  std::array<std::uint8_t, 4> bytes{};
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

class Operation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three records of 4 bytes in A.DAT and two in B.DAT, so record 2 of A.DAT is "bbbb" at offset
    // 4.
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write("B.DAT", "xxxxyyyy");
    folder_.Write("TAX.INI", " .06\r\n");
  }
  static std::vector<std::uint8_t> Rec(std::string_view s) { return {s.begin(), s.end()}; }

  // Declared before dir_, which is built from its path; members are initialised in the order of
  // declaration.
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
  // Commit detaches the file, so it could join another operation afterwards.
  EXPECT_EQ(a.scope(), nullptr);
}

TEST_F(Operation, AFailureInsideRollsBackEveryWriteAndSetting) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  // Record 2 is written twice, but only the first write journals it; otherwise "BBBB" could come
  // back instead of "bbbb". TAX.INI exists and is restored, while NEW.INI does not and must be
  // removed again.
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
  // The slot must be free after a rollback too, or the next scope would join one that no longer
  // exists.
  EXPECT_EQ(dir_.ActiveScope(), nullptr);
}

TEST_F(Operation, ARangeWrittenInOneGoIsRolledBackRecordByRecord) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  // The 8 bytes cover records 2 and 3, kept as one entry at offset 4; record 1 then gets an entry
  // of its own.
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
  // The throw comes after the inner Commit, so "XXXX" in B.DAT shows whether that Commit wrongly
  // ended the operation. The inner scope uses the copy, so the test also fails if copies do not
  // share the active slot.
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
  // Leaves five journal entries: A.DAT record 2, B.DAT record 1, TAX.INI, NEW.INI and A.DAT record
  // 3. The second write of record 2 adds none. Committed, A.DAT reads "aaaaQQQQCCCC" and B.DAT
  // "XXXXyyyy".
  OperationScope op(dir, {&a, &b});
  a.Write(2, std::vector<std::uint8_t>{'B', 'B', 'B', 'B'});
  b.Write(1, std::vector<std::uint8_t>{'X', 'X', 'X', 'X'});
  a.Write(2, std::vector<std::uint8_t>{'Q', 'Q', 'Q', 'Q'});
  op.ReplaceSettingLine("TAX.INI", " .07");
  op.ReplaceSettingLine("NEW.INI", "1");
  a.Write(3, std::vector<std::uint8_t>{'C', 'C', 'C', 'C'});
  op.Commit();
}

TEST_F(Operation, TheJournalHoldsTheOldBytesUntilCommitRemovesIt) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  OperationScope op(dir_, {&a});
  EXPECT_FALSE(dir_.Exists(kJournalName)) << "no journal before the first change";
  a.Write(2, Rec("BBBB"));
  // Read while the scope is still open, since both Commit and a rollback would delete the file.
  std::string journal = folder_.Read(kJournalName);
  EXPECT_EQ(journal.substr(0, 8), "SWJOURNL");
  EXPECT_NE(journal.find("A.DAT"), std::string::npos);
  EXPECT_NE(journal.find("bbbb"), std::string::npos) << "the old bytes, not the new";
  EXPECT_EQ(journal.find("BBBB"), std::string::npos);
  op.Commit();
  EXPECT_FALSE(dir_.Exists(kJournalName));
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaaBBBBcccc");
}

// A program killed at each change of the operation: the next start finds the files as before
// (journal rolled back) or as after (killed once the journal was gone), never in between.
TEST_F(Operation, AKilledOperationIsRolledBackAtTheNextStart) {
  FaultReport report = RunFaultTests(Installation{dir_, {}},
                                     [](const Installation& in) { TwoFileOperation(in.dir); });
  // One tally for each kind of fault.
  ASSERT_EQ(report.tallies.size(), 3u);
  EXPECT_GT(report.changes, 10);
  for (const auto& t : report.tallies) {
    // A full disk fails only the changes that need room: its runs end sooner.
    if (t.kind != FaultKind::DiskFull) {
      EXPECT_GE(t.runs, report.changes) << FaultKindName(t.kind);
    }
    // Only a crash leaves a journal for the next start. With the other faults the scope sees an
    // exception and rolls back by itself, so the start-up has nothing to do.
    if (t.kind == FaultKind::Crash) {
      EXPECT_GT(t.rolled_back, 0);
      EXPECT_GT(t.after, 0) << "killed after the journal was removed";
    } else {
      EXPECT_EQ(t.rolled_back, 0);
    }
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaaQQQQCCCC") << "the kit leaves the after state";
  EXPECT_EQ(folder_.Read("NEW.INI"), "1\r\n");
}

TEST_F(Operation, TheStartUpRollbackNamesTheFilesItPutBack) {
  // The count 14 stops the operation after the TAX.INI entry has reached the journal and before
  // the one for NEW.INI, which is why the names below leave NEW.INI out. A change to the steps of
  // TwoFileOperation or of the journal can shift that point.
  auto crash = std::make_shared<FaultyFileSystem>(FaultKind::Crash, 14);
  // A DataDir of its own carries the faulty file system, so the recovery through dir_ runs without
  // faults.
  DataDir faulty(folder_.path());
  faulty.SetFileSystem(crash);
  EXPECT_THROW(TwoFileOperation(faulty), SimulatedCrash);
  ASSERT_TRUE(dir_.Exists(kJournalName));
  RecoveryReport r = RecoverInterruptedOperation(dir_);
  EXPECT_TRUE(r.rolled_back);
  // Newest entry first, and A.DAT once.
  EXPECT_EQ(r.files, (std::vector<std::string>{"TAX.INI", "B.DAT", "A.DAT"}));
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
  EXPECT_EQ(folder_.Read("TAX.INI"), " .06\r\n");
  EXPECT_FALSE(dir_.Exists(kJournalName));
  EXPECT_FALSE(RecoverInterruptedOperation(dir_).rolled_back) << "nothing left to roll back";
}

TEST_F(Operation, AJournalCutShortIsRolledBackUpToItsLastWholeEntry) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  std::string whole;
  {
    OperationScope op(dir_, {&a});
    a.Write(1, Rec("AAAA"));
    // The journal with one entry: 16 bytes of header and 28 of entry, 44 in all. The size marks
    // where the second entry begins.
    whole = folder_.Read(kJournalName);
    a.Write(3, Rec("CCCC"));
    // The program dies here: the scope's own rollback never runs.
    std::string journal = folder_.Read(kJournalName);
    std::filesystem::copy_file(folder_ / kJournalName, folder_ / "KEEP");
    // Ends the scope so that its destructor does not roll back over the files written by hand
    // below. The cut at 44 + 7 = 51 bytes leaves the kind, the name length and four letters of
    // "A.DAT", too little for the entry to be read.
    op.Commit();
    // The second entry cut in the middle, as a crash while it was written leaves it; its
    // record was never touched, so restore that one by hand.
    folder_.Write(kJournalName, journal.substr(0, whole.size() + 7));
    folder_.Write("A.DAT", "AAAAbbbbcccc");
  }
  RecoveryReport r = RecoverInterruptedOperation(dir_);
  EXPECT_TRUE(r.rolled_back);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");

  // An empty journal (killed before its header was written) rolls back nothing.
  folder_.Write(kJournalName, "");
  // Reported as rolled back because a journal was found, although it held no entry.
  EXPECT_TRUE(RecoverInterruptedOperation(dir_).rolled_back);
  EXPECT_FALSE(dir_.Exists(kJournalName));
}

TEST_F(Operation, AJournalNamingAFileOutsideTheFolderIsRefused) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  std::string journal;
  {
    // No Commit: the scope rolls back and deletes its journal at the closing brace, so the copy in
    // `journal` is what the test goes on with.
    OperationScope op(dir_, {&a});
    a.Write(1, Rec("AAAA"));
    journal = folder_.Read(kJournalName);
  }
  // The same entry with its name turned into a path out of the folder (check recomputed).
  std::string bad = journal.substr(0, 16);
  std::string entry = journal.substr(16);
  // The name begins at offset 3 of the entry. The replacement also has 5 characters, so the stored
  // name length and the offsets behind it stay valid.
  entry.replace(3, 5, "../AA");
  // Without a fresh checksum the entry would pass for one cut short and be ignored, and the
  // refusal would never be reached. The entry has 28 bytes: the hash covers the first 24 and is
  // stored low byte first in the last 4.
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i + 4 < entry.size(); ++i) {
    h ^= static_cast<std::uint8_t>(entry[i]);
    h *= 16777619u;
  }
  for (int i = 0; i < 4; ++i) entry[entry.size() - 4 + i] = static_cast<char>(h >> (8 * i));
  folder_.Write(kJournalName, bad + entry);
  EXPECT_THROW(RecoverInterruptedOperation(dir_), DamagedFile);
  EXPECT_TRUE(dir_.Exists(kJournalName)) << "kept for a look, not acted on";
}

TEST_F(Operation, ARolledBackGrowingFileGetsItsOldLength) {
  // The file starts empty, so the first write journals only the old length 0 and the second adds
  // nothing. The rollback is a single cut to 0 bytes.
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
  // The scope itself opens without complaint; the first write throws, because the journal is
  // looked for only when one has to be made. The rollback that follows must leave the foreign
  // journal alone, as the last check confirms.
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&a});
        a.Write(1, Rec("AAAA"));
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_TRUE(dir_.Exists(kJournalName));
}

TEST_F(Operation, AWholeFileKeptOnceComesBackWhole) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  // One length entry of 12 and one entry with all 12 bytes cover both writes, whatever their
  // order.
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&a});
        op.KeepWholeFile(a);
        a.Write(3, Rec("CCCC"));
        a.Write(1, Rec("AAAA"));
        throw DiskError("later step failed");
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
}

// A store opened inside a bigger operation may close its files before the outer scope ends (or
// keep them in a vector that grows): the outer rollback still reaches their writes.
TEST_F(Operation, FilesClosedOrMovedBeforeTheOuterScopeEndsAreStillRolledBack) {
  // Covers both ways a file can leave its place. Closing `a` hands its storage to the outer scope,
  // and the growing vector moves files[0], whose later write must still be journalled under the
  // same operation. The vector is also destroyed before `outer` during unwinding, so B.DAT is
  // restored through an adopted storage.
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
    // The same for Commit: the bytes of a file already closed must stay, and the operation must
    // still end normally.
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
  // Written outside any scope, so it is not journalled and belongs to the state the rollback
  // returns to.
  s.Write(1, Rec("1111"));
  try {
    OperationScope op(dir_, {&s});
    s.Write(2, Rec("2222"));
    s.Write(3, Rec("3333"));
    throw DiskError("later step failed");
  } catch (const DiskError&) {
  }
  // The file is cut from 12 bytes to 4. A count left at 3 would let the next write land behind a
  // gap.
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Get<Rec4>(1).text(), "1111");
  s.Write(2, Rec("2222"));  // the record just past the end again, not one past a gap
  EXPECT_EQ(folder_.Read("S.DAT"), "11112222");
}

// The one kind of object a signal handler may portably write to in this way.
volatile std::sig_atomic_t g_terms = 0;
extern "C" void CountTerm(int) { g_terms = g_terms + 1; }

TEST_F(Operation, ATermSignalWaitsForTheOperationToEnd) {
  struct sigaction count {
  }, old{};
  // Without this handler the default action of SIGTERM would end the test program.
  count.sa_handler = CountTerm;
  sigaction(SIGTERM, &count, &old);
  g_terms = 0;
  {
    RecordFile a = dir_.OpenRecords("A.DAT", 4);
    OperationScope op(dir_, {&a});
    a.Write(1, Rec("AAAA"));
    // Sent to this thread, whose mask the scope has set, so the signal stays pending. Commit
    // restores the mask as its last step, and the pending signal is delivered before that call
    // returns; hence the count is 1 right after it.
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
