// Readers beside a running writer (store/folder_lock.h): they read a state between two of its
// operations, are told plainly when they cannot, and never make a writer wait without end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "store/files.h"
#include "store/folder_lock.h"
#include "store/journal.h"
#include "store/operation.h"
#include "store/testing/fault_injection.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> Rec(const std::string& s) { return {s.begin(), s.end()}; }
std::string Digits(int n) { return std::string(4, static_cast<char>('0' + n % 10)); }

class ReaderGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write(std::string(kReaderGateName), "cccc");
    folder_.Write("A.DAT", "0000");
    folder_.Write("B.DAT", "0000");
    FolderLock::Waits() = {.reader = 300ms, .writer = 500ms};
  }
  void TearDown() override { FolderLock::Waits() = LockWaits{}; }

  // A program at work on the folder: its lock, its start-up done, and operations that write
  // the same number into A.DAT and B.DAT.
  struct Writer {
    explicit Writer(const std::filesystem::path& root, std::shared_ptr<FileSystem> files = nullptr)
        : dir(Configured(root, std::move(files))), lock(dir) {
      RecoverInterruptedOperation(dir);
      a = dir.OpenRecords("A.DAT", 4);
      b = dir.OpenRecords("B.DAT", 4);
    }
    static DataDir Configured(const std::filesystem::path& root,
                              std::shared_ptr<FileSystem> files) {
      DataDir d(root);
      if (files) d.SetFileSystem(std::move(files));
      return d;
    }
    OperationScope::Completion Op(int n) {
      OperationScope op(dir, {&*a, &*b});
      a->Write(1, Rec(Digits(n)));
      b->Write(1, Rec(Digits(n)));
      return op.Commit();
    }
    DataDir dir;
    FolderLock lock;
    std::optional<RecordFile> a, b;
  };

  std::string ReaderRefusal() {
    try {
      FolderLock reader(folder_.path(), FolderAccess::Read);
    } catch (const FolderInUse& e) {
      return e.what();
    }
    return "";
  }

  TempFolder folder_{"reader-gate"};
};

// The writer writes A.DAT, then B.DAT, in every operation: a reader that could read between the
// two writes (or while a commit is under way) would see them disagree.
TEST_F(ReaderGateTest, AReaderBesideARunningWriterSeesAStateBetweenTwoOperations) {
  FolderLock::Waits() = {.reader = 5s, .writer = 5s};
  std::atomic<bool> stop{false};
  std::atomic<int> ops{0};
  std::atomic<bool> started{false};
  std::thread writer([&] {
    Writer w(folder_.path());
    started = true;
    while (!stop) w.Op(++ops);
  });
  while (!started) std::this_thread::sleep_for(1ms);
  int reads = 0;
  int disagreements = 0;
  while (reads < 200 || ops < 50) {
    FolderLock reader(folder_.path(), FolderAccess::Read);
    EXPECT_TRUE(reader.BesideWriter());
    const std::string a = folder_.Read("A.DAT");
    std::this_thread::sleep_for(200us);  // a commit falls between the two reads without the gate
    const std::string b = folder_.Read("B.DAT");
    if (a != b) ++disagreements;
    ++reads;
  }
  EXPECT_THROW(FolderLock second(folder_.path()), FolderInUse) << "a second writer is refused";
  EXPECT_TRUE(folder_.Read(std::string(kJournalName)).size() > 0) << "the writer's live journal";
  stop = true;
  writer.join();
  EXPECT_EQ(disagreements, 0) << "of " << reads << " reads beside " << ops << " operations";
  EXPECT_EQ(folder_.Read("A.DAT"), Digits(ops));
  EXPECT_EQ(folder_.Read("B.DAT"), Digits(ops));
}

// A writer whose files may be between two states for its whole run, or that has not finished
// its start-up, lets no reader in: the reader waits its time and says why.
TEST_F(ReaderGateTest, AWriterThatLetsNoReaderInRefusesReadersPlainly) {
  const std::string no_reader = "lets no reader in while it runs";
  const std::function<std::unique_ptr<FolderLock>()> writers[] = {
      [&] { return std::make_unique<FolderLock>(folder_.path()); },
      [&] {
        return std::make_unique<FolderLock>(DataDir(folder_.path()), FolderAccess::WriteAlone);
      },
      [&] { return std::make_unique<FolderLock>(DataDir(folder_.path())); },  // still starting
  };
  for (const auto& make : writers) {
    const auto writer = make();
    const std::string refusal = ReaderRefusal();
    EXPECT_NE(refusal.find(no_reader), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(folder_.path().string()), std::string::npos) << refusal;
  }
  // And a reader alone keeps writers out, as before.
  FolderLock reader(folder_.path(), FolderAccess::Read);
  EXPECT_FALSE(reader.BesideWriter());
  EXPECT_THROW(FolderLock writer(DataDir(folder_.path())), FolderInUse);
}

// A reader that holds the gate past the writer's wait fails the writer's operation before
// anything is written (the clerk may try again), never hangs it.
TEST_F(ReaderGateTest, AReaderHoldingTheGateTooLongFailsTheOperationNotTheFiles) {
  Writer w(folder_.path());
  w.Op(1);
  {
    FolderLock reader(folder_.path(), FolderAccess::Read);
    ASSERT_TRUE(reader.BesideWriter());
    try {
      w.Op(2);
      FAIL() << "the operation went on while a reader read";
    } catch (const DiskError& e) {
      EXPECT_NE(std::string(e.what()).find("setup is still reading the shop"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(folder_.Read("A.DAT"), "1111");
    EXPECT_EQ(folder_.Read("B.DAT"), "1111");
  }
  EXPECT_EQ(w.Op(2), OperationScope::Completion::Written);
  EXPECT_EQ(folder_.Read("B.DAT"), "2222");
  EXPECT_TRUE(FolderLock(folder_.path(), FolderAccess::Read).BesideWriter());
}

// A write outside an operation leaves the files in no state readers may count on until the
// writer's next operation ends.
TEST_F(ReaderGateTest, AWriteOutsideAnOperationKeepsReadersOutUntilTheNextOperationEnds) {
  Writer w(folder_.path());
  w.Op(1);
  w.dir.ReplaceWhole("TAX.INI", " .07\r\n");
  const std::string refusal = ReaderRefusal();
  EXPECT_NE(refusal.find("did not pause between two operations"), std::string::npos) << refusal;
  w.Op(2);
  EXPECT_TRUE(FolderLock(folder_.path(), FolderAccess::Read).BesideWriter());
}

// An operation the journal holds but whose files could not be written: the files are not the
// committed state, and readers are told so at once until the writer has completed it.
TEST_F(ReaderGateTest, AnOperationLeftToTheJournalIsNoStateForReaders) {
  auto files = std::make_shared<FailingFileSystem>();
  {
    Writer w(folder_.path(), files);
    w.Op(1);
    // B.DAT fails, and putting A.DAT back fails too: left to the journal.
    files->fails = [](const std::string& name, int before) {
      return name == "B.DAT" || (name == "A.DAT" && before >= 2);
    };
    ASSERT_EQ(w.Op(2), OperationScope::Completion::FromJournal);
    ASSERT_EQ(folder_.Read("A.DAT"), "2222");
    ASSERT_EQ(folder_.Read("B.DAT"), "1111");
    const std::string refusal = ReaderRefusal();
    EXPECT_NE(refusal.find("could not write the files of its last operation"), std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("hold no consistent state now"), std::string::npos) << refusal;
    files->fails = [](const std::string&, int) { return false; };
  }  // the writer ends: the journal completes the operation
  FolderLock reader(folder_.path(), FolderAccess::Read);
  EXPECT_FALSE(reader.BesideWriter());
  EXPECT_EQ(folder_.Read("B.DAT"), "2222");
  EXPECT_FALSE(std::filesystem::exists(folder_ / kJournalName));
}

}  // namespace
}  // namespace shelfward
