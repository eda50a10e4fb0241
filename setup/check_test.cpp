#include "setup/check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "company/firmcard.h"
#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "customers/customer_store.h"
#include "forms/test_kit.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "sale/sale.h"
#include "sale/sale_close.h"
#include "salesperson/reproll.h"
#include "salesperson/salesperson_record.h"
#include "setup/installation.h"
#include "setup/modes.h"
#include "setup/testing/writing_operations.h"
#include "stock/stock_store.h"
#include "store/operation.h"
#include "store/testing/fault_test_kit.h"
#include "store/testing/power_cut.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;
using testing::CheckCapacities;
using testing::MakeCheckTemplate;
using testing::WritingOperation;
using testing::WritingOperationNamed;
using testing::WritingOperations;

// A small installation with customers (two sharing a home slot), items with lots, locations and
// components, and two invoices: every rule of the check has something to hold for.
class Template {
 public:
  Template() {
    MakeCheckTemplate(Installation{DataDir(folder_.path()), CheckCapacities()});
    files_ = FolderSnapshot(folder_.path());
  }
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  TempFolder folder_{"check-template"};
  std::map<std::string, std::string> files_;
};

// Built at the first call and then shared, since creating the installation anew for each test
// would repeat all that work. It is const, so no test can damage it for the next.
const Template& TheTemplate() {
  static const Template t;
  return t;
}

// A copy of the template to damage.
struct Shop {
  // Runs after both members below are made; inst only names the folder, which is filled here.
  Shop() { RestoreFolder(folder.path(), TheTemplate().files()); }
  std::vector<std::string> Check() const { return CheckInstallation(inst.dir, inst.caps); }
  std::string Bytes(const std::string& name) const { return folder.Read(name); }
  // Overwrites as many bytes as it is given, so the file keeps its size and only the content is
  // damaged, provided the bytes end inside the file.
  void Poke(const std::string& name, std::size_t at, std::string_view bytes) const {
    std::string b = Bytes(name);
    b.replace(at, bytes.size(), bytes);
    folder.Write(name, b);
  }
  // Record n (from 1) of a file of `length`-byte records, replaced by a function of it.
  void Edit(const std::string& name, std::size_t length, std::int64_t n,
            const std::function<void(std::string&)>& edit) const {
    // The edit must leave the record at its length; a longer or shorter one would shift the
    // records behind it.
    std::string b = Bytes(name);
    std::string r = b.substr(static_cast<std::size_t>(n - 1) * length, length);
    edit(r);
    b.replace(static_cast<std::size_t>(n - 1) * length, length, r);
    folder.Write(name, b);
  }
  std::int64_t FirstUsed(const std::string& name, std::size_t length,
                         bool skip_first = false) const {
    // Gives a record number from 1, or 0 when there is none. The cast to unsigned char is needed
    // because a plain char may be signed, and the byte 254 would then compare as -2.
    std::string b = Bytes(name);
    for (std::size_t n = skip_first ? 2 : 1; n * length <= b.size(); ++n)
      if (static_cast<unsigned char>(b[(n - 1) * length]) != 254)
        return static_cast<std::int64_t>(n);
    return 0;
  }
  std::int64_t FirstFree(const std::string& name, std::size_t length) const {
    std::string b = Bytes(name);
    for (std::size_t n = 1; n * length <= b.size(); ++n)
      if (static_cast<unsigned char>(b[(n - 1) * length]) == 254)
        return static_cast<std::int64_t>(n);
    return 0;
  }

  // Must stay above inst: members are initialized in the order of declaration, and inst reads the
  // path of this folder.
  TempFolder folder{"check"};
  Installation inst{DataDir(folder.path()), CheckCapacities()};
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Check, ASoundInstallationHasNoFindings) {
  Shop shop;
  EXPECT_EQ(Joined(shop.Check()), "");
  EXPECT_TRUE(RepairInstallation(shop.inst.dir, shop.inst.caps).empty())
      << "nothing to mend on a sound installation";
  // Compares the folder with the snapshot, so a repair that rewrote something without reporting it
  // would fail here.
  EXPECT_EQ(FolderSnapshot(shop.folder.path()), TheTemplate().files());
}

struct Fault {
  const char* name;
  // Works on a const Shop, since the damage goes to the files of the folder and not to the object.
  std::function<void(const Shop&)> damage;
  const char* finding;  // a line of the findings starts with the file and holds this text
  bool repairable;
};

void CopyRecord(const Shop& s, const std::string& name, std::size_t length, std::int64_t from,
                std::int64_t to) {
  // Both record numbers count from 1. The copy replaces record `to` in place, so the file keeps
  // its size and a finding comes from the content.
  std::string b = s.Bytes(name);
  b.replace(static_cast<std::size_t>(to - 1) * length, length,
            b.substr(static_cast<std::size_t>(from - 1) * length, length));
  s.folder.Write(name, b);
}

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"file cut short",
       [](const Shop& s) { s.folder.Write("UNIT.DAT", s.Bytes("UNIT.DAT").substr(1)); },
       "UNIT.DAT: 339 bytes where 10 records of 34 bytes make 340", false},
      {"settings file missing", [](const Shop& s) { fs::remove(s.folder / "TAX.INI"); },
       "TAX.INI: missing", false},
      {"journal left behind",
       [](const Shop& s) {
         auto customers = s.inst.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
         // Killed once the journal is flushed (its creation, header, flushes and entries),
         // before the first file write.
         auto crash = std::make_shared<FaultyFileSystem>(FaultKind::Crash, 8);
         DataDir faulty(s.folder.path());
         faulty.SetFileSystem(crash);
         RecordFile c = faulty.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
         try {
           OperationScope op(faulty, {&c});
           c.Put(1, CustomerRecord::Empty());
           c.Put(2, CustomerRecord::Empty());
           op.Commit();
         } catch (const SimulatedCrash&) {
         }
       },
       "SHELFWARD.JNL: an interrupted operation is not finished yet", true},
      {"customer successor does not lead back",
       [](const Shop& s) {
         // The first customer with a successor: its successor's PrevLink names another slot.
         std::string b = s.Bytes("CUSTOMER.DAT");
         for (std::size_t n = 1; n * 102 <= b.size(); ++n) {
           if (b[(n - 1) * 102] == 0 && b[(n - 1) * 102 + 1] == 0) {
             const std::int16_t next =
                 static_cast<std::int16_t>(static_cast<unsigned char>(b[(n - 1) * 102 + 2]) |
                                           static_cast<unsigned char>(b[(n - 1) * 102 + 3]) << 8);
             s.Poke("CUSTOMER.DAT", static_cast<std::size_t>(next - 1) * 102 + 7, "\x05");
             return;
           }
         }
         FAIL() << "the template has no chain of two";
       },
       "CUSTOMER.DAT: record", false},
      {"customer HomeSlot wrong",
       [](const Shop& s) {
         s.Edit("CUSTOMER.DAT", 102, s.FirstUsed("CUSTOMER.DAT", 102),
                [](std::string& r) { r[16] = static_cast<char>(r[16] + 1); });
       },
       "HomeSlot", false},
      {"unreachable duplicate customer",
       [](const Shop& s) {
         // A copy of a lone head (no links) in a free slot: what a failed add left behind.
         std::string b = s.Bytes("CUSTOMER.DAT");
         for (std::int64_t n = 1; n * 102 <= static_cast<std::int64_t>(b.size()); ++n) {
           const std::string r = b.substr(static_cast<std::size_t>(n - 1) * 102, 102);
           if (r[0] == 0 && static_cast<unsigned char>(r[1]) == 254 &&
               static_cast<unsigned char>(r[6]) == 254) {
             CopyRecord(s, "CUSTOMER.DAT", 102, n, s.FirstFree("CUSTOMER.DAT", 102));
             return;
           }
         }
       },
       "lies outside its home slot", true},
      {"index count one above its last entry",
       [](const Shop& s) {
         s.Edit("CUSTNAME.INX", 46, 1,
                [](std::string& r) { r[42] = static_cast<char>(r[42] + 1); });
       },
       "CUSTNAME.INX: header count 6, but the last used entry is 5", true},
      {"index entry missing",
       [](const Shop& s) {
         // The last entry taken out, the count lowered: a customer absent from the list.
         s.Edit("CUSTPHON.INX", 14, 5, [](std::string& r) {
           std::string free(14, '\0');
           free[0] = static_cast<char>(254);
           free[9] = static_cast<char>(254);
           r = free;
         });
         s.Edit("CUSTPHON.INX", 14, 1, [](std::string& r) { r[10] = 4; });
       },
       "has no entry", true},
      {"index entry naming a free slot",
       [](const Shop& s) {
         s.Edit("CUSTZIP.INX", 18, 2, [&](std::string& r) {
           r[14] = static_cast<char>(s.FirstFree("CUSTOMER.DAT", 102));
         });
       },
       "which holds no customer", true},
      {"index entry twice", [](const Shop& s) { CopyRecord(s, "CUSTSTAT.INX", 11, 2, 3); },
       "both name the customer", true},
      {"index marked sorted out of order",
       [](const Shop& s) {
         // CUSTREC.INX keys are the slots; marker 0 means sorted.
         CopyRecord(s, "CUSTREC.INX", 10, 2, 7);
         CopyRecord(s, "CUSTREC.INX", 10, 3, 2);
         CopyRecord(s, "CUSTREC.INX", 10, 7, 3);
         s.Edit("CUSTREC.INX", 10, 7, [](std::string& r) {
           r.assign(10, '\0');
           r[0] = r[5] = static_cast<char>(254);
         });
         s.Edit("CUSTREC.INX", 10, 1, [](std::string& r) { r[1] = r[2] = r[3] = r[4] = 0; });
       },
       "marked sorted, but entry 3 sorts before the one above it", true},
      {"stock HomeSlot wrong",
       [](const Shop& s) {
         s.Edit("STOCK.DAT", 140, s.FirstUsed("STOCK.DAT", 140),
                [](std::string& r) { r.replace(111, 4, std::string("\x00\x00\x80\x40", 4)); });
       },
       "STOCK.DAT: record", false},
      {"lot no item reaches",
       [](const Shop& s) {
         CopyRecord(s, "PURCHASE.DAT", 67, 1, s.FirstFree("PURCHASE.DAT", 67));
         s.Edit("PURCHASE.DAT", 67, s.FirstFree("PURCHASE.DAT", 67) - 1, [](std::string&) {});
       },
       "no item's chain reaches it", false},
      {"location naming another item",
       [](const Shop& s) {
         s.Edit("LOCATE.DAT", 75, 1, [](std::string& r) { r[51] = static_cast<char>(r[51] + 1); });
       },
       "LOCATE.DAT: record 1: names item", false},
      {"component chain loops",
       [](const Shop& s) {
         s.Edit("UNIT.DAT", 34, 1, [](std::string& r) {
           r[1] = 0;                                             // has a successor:
           r.replace(2, 4, std::string("\x00\x00\x80\x3f", 4));  // itself
         });
       },
       "UNIT.DAT: record 1", false},
      {"stock index entry missing",
       [](const Shop& s) {
         CopyRecord(s, "STOCK.INX", 20, 3, 1);
         CopyRecord(s, "STOCK.INX", 20, 4, 3);
       },
       "STOCK.INX", true},
      {"stock index entry of another number",
       [](const Shop& s) { s.Edit("STOCK.INX", 20, 1, [](std::string& r) { r[15] = 'Z'; }); },
       "does not hold the stock number", true},
      {"invoice counter below the highest invoice",
       [](const Shop& s) { s.folder.Write("INVOICE.INI", " 1001\r\n"); },
       "INVOICE.INI: the invoice counter 1001 is below the highest stored invoice number 1002",
       true},
      {"invoice number twice", [](const Shop& s) { CopyRecord(s, "INVOICE.DAT", 77, 1, 3); },
       "invoice number 1001 is stored in records 1 and 3", false},
      {"invoice after a free record", [](const Shop& s) { CopyRecord(s, "INVOICE.DAT", 77, 4, 1); },
       "holds an invoice after the free record 1", false},
  };
  return faults;
}

// Each fault alone on a copy of the sound template: reported by name; the repairable ones mended
// back to a sound installation, the others still reported after the repair.
// A file of any size is reported without being read whole: a sparse terabyte CUSTOMER.DAT (a
// journal entry far past its end once grew it so) used to end the check with std::bad_alloc.
TEST(Check, AFileOfAnySizeIsSizedBeforeItIsRead) {
  for (std::uint64_t size : {std::uint64_t{1} << 40, std::uint64_t{1} << 30}) {
    SCOPED_TRACE(size);
    Shop shop;
    std::filesystem::resize_file(shop.folder / "CUSTOMER.DAT", size);
    std::filesystem::resize_file(shop.folder / "SALESMAN.DAT", size);
    const std::string found = Joined(shop.Check());
    EXPECT_NE(found.find("CUSTOMER.DAT: " + std::to_string(size) + " bytes where"),
              std::string::npos)
        << found;
    EXPECT_NE(found.find("SALESMAN.DAT: " + std::to_string(size) + " bytes where"),
              std::string::npos)
        << found;
  }
}

// The journal bounds of an installation name every file it creates, each at its size (the
// pre-formatted files cannot grow), and nothing else.
TEST(Check, TheJournalBoundsNameEveryFileOfTheInstallationAtItsSize) {
  const JournalBounds bounds = InstallationJournalBounds(CheckCapacities());
  for (const auto& [name, bytes] : TheTemplate().files()) {
    SCOPED_TRACE(name);
    const std::optional<std::uint64_t> most = bounds(name);
    ASSERT_TRUE(most.has_value());
    // The text files (settings, menus) may hold up to 64 KiB; every record file is at its most.
    if (*most != 64 * 1024) {
      EXPECT_EQ(*most, bytes.size());
    } else {
      EXPECT_GE(*most, bytes.size());
    }
  }
  EXPECT_FALSE(bounds("ZZZ.DAT").has_value());
  EXPECT_FALSE(bounds(std::string(kJournalName)).has_value());
}

// Each fault alone on a copy of the sound template: reported by name; the repairable ones mended
// back to a sound installation, the others still reported after the repair.
TEST(Check, EveryOneFaultCaseIsReportedAndTheRepairableOnesMended) {
  for (const Fault& f : Faults()) {
    SCOPED_TRACE(f.name);
    Shop shop;
    f.damage(shop);
    // Read before the recovery below, which would otherwise take away the journal that one of the
    // faults is about.
    const std::string before = Joined(shop.Check());
    EXPECT_NE(before.find(f.finding), std::string::npos) << before;

    // RepairInstallation expects a journal left behind to be rolled back already. For the faults
    // without a journal there is nothing to recover.
    RecoverInterruptedOperation(shop.inst.dir);
    const std::vector<std::string> changes = RepairInstallation(shop.inst.dir, shop.inst.caps);
    const std::string after = Joined(shop.Check());
    if (f.repairable) {
      EXPECT_EQ(after, "") << "left after the repair (" << Joined(changes) << ")";
    } else {
      EXPECT_NE(after, "") << "an unrepairable fault vanished";
    }
  }
}

// The repair is itself all or nothing: a failure or a crash at any of its changes leaves the
// damaged state or the mended one.
TEST(Check, TheRepairIsAllOrNothing) {
  Shop shop;
  // Two faults together give the repair writes in more than one file, so that a failure can fall
  // between them.
  Faults()[5].damage(shop);  // the unreachable duplicate: a record freed and an index rebuilt
  Faults()[6].damage(shop);
  FaultReport report = RunFaultTests(
      shop.inst, [](const Installation& inst) { RepairInstallation(inst.dir, inst.caps); });
  // Keeps the test from passing on a repair that hardly wrote anything and so met hardly any
  // faults.
  EXPECT_GT(report.changes, 10);
  // After the run the folder must be in the mended state, with both faults gone.
  EXPECT_EQ(Joined(shop.Check()), "");
}

// --- Every writing operation under every fault, checked -------------------------------------

// Each operation of the customer store, the stock store and the close of a sale on the sound
// template: failed at each change, the disk full from each change on, killed at each change.
// After each run and the start-up rollback the data is as before or as after, and the integrity
// check finds nothing. The tables of counts go to standard output.
class EveryFault : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryFault, LeavesBeforeOrAfterAndACleanCheck) {
  const WritingOperation& op = WritingOperations()[GetParam()];
  {
    SCOPED_TRACE(op.what);
    Shop shop;
    // CheckInstallation is handed in as a further test of the data after a fault, beside the
    // comparison with the states before and after.
    FaultReport report = RunFaultTests(shop.inst, op.run, {.check = [](const Installation& inst) {
                                         return CheckInstallation(inst.dir, inst.caps);
                                       }});
    // An operation that wrote next to nothing would pass without having met a fault.
    EXPECT_GT(report.changes, 3);
    EXPECT_EQ(Joined(shop.Check()), "") << "after the operation itself";
    std::cout << report.Table(op.what);
  }
}

// The range comes from the length of the list, so an operation added there is tested without a
// change here.
INSTANTIATE_TEST_SUITE_P(WritingOperations, EveryFault,
                         ::testing::Range<std::size_t>(0, WritingOperations().size()));

// --- Every writing operation under power cuts --------------------------------------------

// Each writing operation run once under the power-cut model (console/power_cut.h): every image
// a cut could leave at its flushes starts (with the installation's journal bounds) to the state
// before it or after it, byte for byte, with the check finding what it finds in that state.
// The table goes to standard output.
TEST(PowerCuts, EveryWritingOperationsImagesStartToBeforeOrAfter) {
  auto op = [](std::string_view what) { return WritingOperationNamed(what); };
  const struct {
    const char* what;
    std::function<void(const Shop&)> damage;  // before the program starts
    std::function<void(const Installation&)> prepare, run;
    std::optional<std::uint64_t> free_bytes;
  } cases[] = {
      {"customer add", nullptr, nullptr, op("customer add"), {}},
      {"customer delete", nullptr, nullptr, op("customer delete"), {}},
      {"stock item add", nullptr, nullptr, op("stock item add"), {}},
      {"stock item delete (lots, locations)", nullptr, nullptr, op("stock item delete"), {}},
      {"close of a sale", nullptr, nullptr, op("close of a sale"), {}},
      {"reproll write", nullptr, nullptr, op("reproll write"), {}},
      {"firmcard write", nullptr, nullptr, op("firmcard write"), {}},
      {"year file creation", nullptr, nullptr, op("year file creation"), {}},
      {"setup creating a missing file",
       [](const Shop& s) { fs::remove(s.folder / "UNIT.DAT"); },
       nullptr,
       [](const Installation& inst) { CreateInstallation(inst.dir, inst.caps, "2026"); },
       {}},
      {"setup repair",
       [](const Shop& s) {
         Faults()[5].damage(s);
         Faults()[6].damage(s);
       },
       nullptr,
       [](const Installation& inst) { RepairInstallation(inst.dir, inst.caps); },
       {}},
      // Little free space: no zeros ahead, so the journal the add filled starts over (a new
      // generation) at the delete.
      {"journal start-over", nullptr, op("customer add"), op("customer delete"), 64 * 1024},
  };
  std::cout << "| operation | images | before | after | other | before with a .new left |\n"
            << "|---|---|---|---|---|---|\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shop shop;
    if (c.damage) c.damage(shop);
    PowerCutTest test{
        .prepare = c.prepare,
        .operation = c.run,
        .bounds = InstallationJournalBounds(shop.inst.caps),
        .check = [](const Installation& inst) { return CheckInstallation(inst.dir, inst.caps); }};
    test.options.free_bytes = c.free_bytes;
    PowerCutReport report = RunPowerCuts(shop.inst, test);
    EXPECT_EQ(report.other, 0) << ::testing::PrintToString(report.others);
    EXPECT_GT(report.after, 0);
    std::cout << report.Table(c.what, false);
  }
}

// --- The program --------------------------------------------------------------------------

struct ProgramResult {
  // The exit status, or -1 when the program did not end by itself, for example when a signal
  // killed it.
  int status;
  std::string out, err;
};

ProgramResult RunProgram(const TempFolder& work, const std::string& args) {
  // Both streams go to files in the work folder, beside the shop folder and not inside it, so they
  // do not become part of what is checked. The callers quote the paths within args themselves.
  const std::string cmd = std::string("'") + SETUP_PROGRAM + "' " + args + " >'" +
                          (work / "out").string() + "' 2>'" + (work / "err").string() + "'";
  // std::system gives a wait status and not the exit code, hence the macros below.
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, work.Read("out"), work.Read("err")};
}

// A journal holding an operation that was complete but not yet written out: --check --repair
// made it and said nothing, though it had changed the files.
TEST(Check, TheRepairSaysItFinishedAJournal) {
  Shop shop;
  {
    auto crash = std::make_shared<FaultyFileSystem>(FaultKind::Crash, 8);
    DataDir faulty(shop.folder.path());
    faulty.SetFileSystem(crash);
    RecordFile c = faulty.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
    try {
      OperationScope op(faulty, {&c});
      c.Put(1, CustomerRecord::Empty());
      op.Commit();
    } catch (const SimulatedCrash&) {
    }
  }
  ASSERT_TRUE(fs::exists(shop.folder.path() / std::string(kJournalName)));
  SetupCommand command;
  command.mode = SetupMode::Check;
  command.repair = true;
  command.dir = shop.folder.path().string();
  command.caps = shop.inst.caps;
  std::ostringstream out, err;
  RunSetupCommand(command, out, err);
  EXPECT_EQ(out.str().rfind("setup: finished the operations an interrupted program had "
                            "completed but not yet written out (from SHELFWARD.JNL)\n",
                            0),
            0u)
      << out.str() << err.str();
  EXPECT_FALSE(fs::exists(shop.folder.path() / std::string(kJournalName)));
}

TEST(CheckProgram, SilentOnASoundFolderFindingsOtherwiseTwoWhenUnreadable) {
  TempFolder work{"check-program"};
  const fs::path shop = work / "shop";
  ASSERT_EQ(RunProgram(work, "'" + shop.string() + "'").status, 0);
  ProgramResult clean = RunProgram(work, "--check '" + shop.string() + "'");
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");

  // An entry naming a free slot, then the repair.
  std::string header;
  {
    std::ifstream in(shop / "CUSTNAME.INX", std::ios::binary);
    header.assign(std::istreambuf_iterator<char>(in), {});
  }
  header[42] = 2;  // count 2 with no entry used
  std::ofstream(shop / "CUSTNAME.INX", std::ios::binary) << header;
  ProgramResult damaged = RunProgram(work, "--check '" + shop.string() + "'");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "CUSTNAME.INX: header count 2, but the last used entry is 1\n");
  ProgramResult repaired = RunProgram(work, "--check --repair '" + shop.string() + "'");
  EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  EXPECT_EQ(repaired.out, "repaired: rebuilt CUSTNAME.INX from CUSTOMER.DAT: 0 entries\n");

  ProgramResult missing = RunProgram(work, "--check '" + (work / "nowhere").string() + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no such folder"), std::string::npos) << missing.err;
  // A plain file was "no such folder" too.
  ProgramResult plain = RunProgram(work, "--check '" + (shop / "TAX.INI").string() + "'");
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.err,
            "setup: cannot read " + (shop / "TAX.INI").string() + ": it is not a folder\n");
  // An empty folder is reported on, and left empty (the check made its lock file there).
  fs::create_directories(work / "empty");
  EXPECT_EQ(RunProgram(work, "--check '" + (work / "empty").string() + "'").status, 1);
  EXPECT_TRUE(fs::is_empty(work / "empty"));
  const fs::path odd = work / "odd";
  fs::create_directories(odd / "COMPANY.DAT");  // there, but no file to read
  ProgramResult unreadable = RunProgram(work, "--check '" + odd.string() + "'");
  EXPECT_EQ(unreadable.status, 2) << unreadable.out << unreadable.err;
  EXPECT_NE(unreadable.err.find("cannot read COMPANY.DAT"), std::string::npos) << unreadable.err;
}

}  // namespace
}  // namespace shelfward
