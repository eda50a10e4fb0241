// setup's reading modes (--check, --export, --backup) beside a program at work on the shop: each
// reads a state between two of its operations; a journal left by a program that is gone is
// still an interrupted operation's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "salesperson/salesperson_record.h"
#include "setup/installation.h"
#include "setup/modes.h"
#include "store/folder_lock.h"
#include "store/installation.h"
#include "store/journal.h"
#include "store/operation.h"
#include "store/testing/test_kit.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CheckCapacities;

struct ModeRun {
  int status;
  std::string out, err;
};

ModeRun RunSetup(SetupMode mode, const fs::path& dir, const fs::path& out = {}) {
  SetupCommand c;
  c.caps = CheckCapacities();
  c.mode = mode;
  c.dir = dir.string();
  if (mode == SetupMode::Restore) {
    c.archive = out.string();
  } else {
    c.out = out.string();
  }
  std::ostringstream o, e;
  const int status = RunSetupCommand(c, o, e);
  return {status, o.str(), e.str()};
}

// The first number of four digits or more in a CSV file's rows ("" when there is none).
std::string NumberIn(const fs::path& csv) {
  std::ifstream in(csv, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const std::string rows = text.substr(std::min(text.size(), text.find('\n') + 1));
  std::smatch m;
  return std::regex_search(rows, m, std::regex(R"(\b(\d{4,})\b)")) ? m[1].str() : "";
}

class ReadersBesideAProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(shop_);
    CreateInstallation(DataDir(shop_), CheckCapacities(), "2026");
    FolderLock::Waits() = {.reader = 5s, .writer = 5s};
  }
  void TearDown() override { FolderLock::Waits() = LockWaits{}; }

  // One operation as a program makes it: the invoice number in INVOICE.DAT, the sales person
  // named with it in SALESMAN.DAT, the counter in INVOICE.INI. The check holds the counter to
  // the invoice; an export or backup read across two operations shows the two files disagree.
  static void Operation(const DataDir& dir, RecordFile& invoices, RecordFile& sellers, int n) {
    OperationScope op(dir, {&invoices, &sellers});
    InvoiceRecord invoice = InvoiceRecord::Empty();
    invoice.SetStatus(0);
    invoice.SetInvoiceNumber(1000 + n);
    invoices.Put(1, invoice);
    sellers.Put(1, SalespersonRecord::InUse("SELLER " + std::to_string(1000 + n)));
    op.ReplaceSettingLine("INVOICE.INI", " " + std::to_string(1000 + n));
    op.Commit();
  }

  // A program's run: its lock, its start-up, operations until `stop`.
  void Program(std::atomic<bool>& started, std::atomic<bool>& stop, std::atomic<int>& ops) {
    const DataDir dir(shop_);
    FolderLock lock(dir);
    RecoverInterruptedOperation(dir, InstallationJournalBounds(CheckCapacities()));
    RecordFile invoices = dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
    RecordFile sellers = dir.OpenRecords(kSalespersonFileName, SalespersonRecord::kLength);
    Operation(dir, invoices, sellers, ++ops);
    started = true;
    while (!stop) Operation(dir, invoices, sellers, ++ops);
  }

  // A program of its own process: its lock, its start-up, `body`; then it is killed (no
  // checkpoint: its journal stays).
  void KilledProgram(const std::function<void(const DataDir&)>& body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const DataDir dir(shop_);
      FolderLock lock(dir);
      RecoverInterruptedOperation(dir, InstallationJournalBounds(CheckCapacities()));
      body(dir);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }

  TempFolder tmp_{"readers"};
  fs::path shop_ = tmp_.path() / "shop";
};

TEST_F(ReadersBesideAProgram, CheckExportAndBackupReadAStateBetweenTwoOperations) {
  std::atomic<bool> started{false}, stop{false};
  std::atomic<int> ops{0};
  std::thread program([&] { Program(started, stop, ops); });
  while (!started) std::this_thread::sleep_for(1ms);
  const fs::path journal = shop_ / std::string(kJournalName);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", after " + std::to_string(ops) + " ops");
    const ModeRun check = RunSetup(SetupMode::Check, shop_);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");

    const fs::path csv = tmp_.path() / ("csv" + std::to_string(round));
    const ModeRun exported = RunSetup(SetupMode::Export, shop_, csv);
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out.find("finished"), std::string::npos)
        << "the live journal was made again";
    EXPECT_EQ(NumberIn(csv / "invoices.csv"), NumberIn(csv / "salespersons.csv"));

    const fs::path backups = tmp_.path() / ("b" + std::to_string(round));
    const ModeRun backup = RunSetup(SetupMode::Backup, shop_, backups);
    ASSERT_EQ(backup.status, 0) << backup.err;
    ASSERT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 1);
    const fs::path restored = tmp_.path() / ("r" + std::to_string(round));
    const ModeRun restore =
        RunSetup(SetupMode::Restore, restored, fs::directory_iterator(backups)->path());
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(restore.err, "") << "the restored shop's check is clean";
    EXPECT_FALSE(fs::exists(restored / std::string(kJournalName))) << "no live journal archived";
    const fs::path again = tmp_.path() / ("again" + std::to_string(round));
    ASSERT_EQ(RunSetup(SetupMode::Export, restored, again).status, 0);
    EXPECT_EQ(NumberIn(again / "invoices.csv"), NumberIn(again / "salespersons.csv"));

    EXPECT_TRUE(fs::exists(journal)) << "the program's journal is left to it";
  }
  stop = true;
  program.join();
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(RunSetup(SetupMode::Check, shop_).status, 0);
}

// A journal whose program is gone (killed after a commit) is an interrupted operation's, as it
// always was: the check names it, an export finishes it first.
TEST_F(ReadersBesideAProgram, AJournalWhoseProgramIsGoneIsStillAnInterruptedOperations) {
  KilledProgram([](const DataDir& dir) {
    RecordFile invoices = dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
    RecordFile sellers = dir.OpenRecords(kSalespersonFileName, SalespersonRecord::kLength);
    Operation(dir, invoices, sellers, 7);
  });
  ASSERT_TRUE(fs::exists(shop_ / std::string(kJournalName)));
  const ModeRun check = RunSetup(SetupMode::Check, shop_);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("SHELFWARD.JNL: an interrupted operation is not finished yet"),
            std::string::npos)
      << check.out;
  const ModeRun exported = RunSetup(SetupMode::Export, shop_, tmp_.path() / "csv");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("finished the operations an interrupted program had completed"),
            std::string::npos)
      << exported.out;
  EXPECT_FALSE(fs::exists(shop_ / std::string(kJournalName)));
  EXPECT_EQ(NumberIn(tmp_.path() / "csv" / "invoices.csv"), "1007");
}

// A till killed after its start, before its first change, leaves the journal it made then,
// holding no operation: the files are whole. The check is clean, an export and a backup read
// past it (the archive does not hold it), and the next start removes it without a word.
TEST_F(ReadersBesideAProgram, AJournalOfNoOperationLeftByAKilledTillIsNoInterruptedOperation) {
  KilledProgram([](const DataDir& dir) { dir.Writes().BeginJournal(dir); });
  const fs::path journal = shop_ / std::string(kJournalName);
  ASSERT_TRUE(fs::exists(journal));
  const ModeRun check = RunSetup(SetupMode::Check, shop_);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const ModeRun exported = RunSetup(SetupMode::Export, shop_, tmp_.path() / "csv");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out.find("setup: "), std::string::npos) << exported.out;
  const fs::path backups = tmp_.path() / "b";
  ASSERT_EQ(RunSetup(SetupMode::Backup, shop_, backups).status, 0);
  const fs::path restored = tmp_.path() / "r";
  ASSERT_EQ(RunSetup(SetupMode::Restore, restored, fs::directory_iterator(backups)->path()).status,
            0);
  EXPECT_FALSE(fs::exists(restored / std::string(kJournalName)));
  EXPECT_TRUE(fs::exists(journal)) << "a reader removes nothing";

  const RecoveryReport start = RecoverInterruptedOperation(DataDir(shop_));
  EXPECT_FALSE(start.completed || start.rolled_back || start.zeros_removed);
  EXPECT_FALSE(fs::exists(journal));
}

}  // namespace
}  // namespace shelfward
