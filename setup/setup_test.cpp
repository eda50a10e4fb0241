/*
 * Runs CreateInstallation on empty, filled and damaged shop folders and compares what lies there,
 * byte by byte, with images built in the tests. The fixture gives a temporary shop with small
 * capacities, and its Run() returns the names of the files created, which the tests hold against
 * kAllFiles, contents and order alike. Further tests read the menu files as a screen would take
 * them, check the file sizes at the default capacities and start the setup program itself through
 * the shell. The last test compares the shops that other tests make for themselves with setup's
 * own.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "company/company_record.h"
#include "customers/customer_record.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "salesperson/salesperson_record.h"
#include "setup/installation.h"
#include "shell/shell_test_files.h"
#include "stock/stock_records.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;
using ByteVec = std::vector<std::uint8_t>;

// Each test works in a folder of its own.
using TempDir = TempFolder;

// A file that cannot be opened gives no bytes, so a missing file shows up as a failed comparison
// and not as an exception.
ByteVec FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FileText(const fs::path& p) {
  ByteVec b = FileBytes(p);
  return std::string(b.begin(), b.end());
}

// The bytes of `count` records in a row. A non-empty `first` takes the place of record 1, so only
// count - 1 copies of `record` follow: with count 11, a header and ten empty entries.
template <class R>
ByteVec Repeat(const R& record, int count, ByteVec first = {}) {
  ByteVec out = first;
  for (int i = first.empty() ? 0 : 1; i < count; ++i)
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
  return out;
}

// Turns a single record, such as an index header, into the form Repeat takes as its `first`.
template <class R>
ByteVec Bytes(const R& r) {
  return ByteVec(r.bytes.begin(), r.bytes.end());
}

// Two snapshots are equal only when the folder holds the same names with the same bytes, so one
// comparison finds a file added, lost or changed. File times play no part.
std::map<std::string, ByteVec> Snapshot(const fs::path& dir) {
  std::map<std::string, ByteVec> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = FileBytes(e.path());
  return files;
}

// The order matters: tests compare this list directly with the names CreateInstallation returns,
// and InterruptedRunLeavesOnlyWholeFiles counts on PURCHASE.DAT standing at index 9.
const std::vector<std::string> kAllFiles = {
    "STOCK.DAT",   "STOCK.INX",    "CUSTOMER.DAT", "CUSTNAME.INX", "CUSTCITY.INX", "CUSTSTAT.INX",
    "CUSTZIP.INX", "CUSTPHON.INX", "CUSTREC.INX",  "PURCHASE.DAT", "LOCATE.DAT",   "UNIT.DAT",
    "INVOICE.DAT", "INVOICE.INI",  "TAX.INI",      "OPENPAGE.INI", "SALES.INI",    "Y2026.DAT",
    "COMPANY.DAT", "SALESMAN.DAT", "MAINMENU.DAT", "CUSTMENU.DAT", "STOKMENU.DAT", "SALEMENU.DAT",
};

// The shop folder is only named here, not made: the first Run() has to create it, and a test that
// needs it earlier makes it itself.
class Setup : public ::testing::Test {
 protected:
  Setup() : dir_(tmp_.path() / "shop") {
    caps_.StockSlots = 7;
    caps_.CustomerPrimeSlots = 11;
    caps_.PurchaseSlots = 5;
    caps_.LocationSlots = 4;
    caps_.ComponentSlots = 3;
    caps_.InvoiceSlots = 6;
    caps_.SalespersonSlots = 4;
  }
  // Gives the names created by this run alone, in order of creation; the list is empty when every
  // file was there already.
  std::vector<std::string> Run() { return CreateInstallation(dir_, caps_, "2026"); }
  fs::path File(const std::string& name) const { return dir_.PathOf(name); }

  // Must stay declared before dir_: members are initialised in order of declaration, and the
  // constructor builds dir_ from tmp_.path().
  TempDir tmp_;
  DataDir dir_;
  Capacities caps_;
};

TEST_F(Setup, CreatesEveryFileWithItsEmptyImages) {
  EXPECT_EQ(Run(), kAllFiles);
  // The number of records in each customer index file, header included. CUSTOMER.DAT is longer: 16
  // records for 11 prime slots.
  const int p = caps_.CustomerPrimeSlots;
  std::map<std::string, ByteVec> expected = {
      {"STOCK.DAT", Repeat(StockRecord::Empty(), 7)},
      {"STOCK.INX", Repeat(StockIndexEntry::Empty(), 7)},
      {"CUSTOMER.DAT", Repeat(CustomerRecord::Empty(), 16)},
      {"CUSTNAME.INX",
       Repeat(CustomerNameEntry::Empty(), p, Bytes(CustomerNameEntry::Header("USORT", 1)))},
      {"CUSTCITY.INX",
       Repeat(CustomerCityEntry::Empty(), p, Bytes(CustomerCityEntry::Header("USORT", 1)))},
      {"CUSTSTAT.INX",
       Repeat(CustomerStateEntry::Empty(), p, Bytes(CustomerStateEntry::Header("USORT", 1)))},
      {"CUSTZIP.INX",
       Repeat(CustomerZipEntry::Empty(), p, Bytes(CustomerZipEntry::Header("USORT", 1)))},
      {"CUSTPHON.INX",
       Repeat(CustomerPhoneEntry::Empty(), p, Bytes(CustomerPhoneEntry::Header(0.0, 1)))},
      {"CUSTREC.INX", Repeat(CustomerRecEntry::Empty(), p, Bytes(CustomerRecEntry::Header(1, 1)))},
      {"PURCHASE.DAT", Repeat(PurchaseRecord::Empty(), 5)},
      {"LOCATE.DAT", Repeat(LocationRecord::Empty(), 4)},
      {"UNIT.DAT", Repeat(ComponentRecord::Empty(), 3)},
      {"INVOICE.DAT", Repeat(InvoiceRecord::Empty(), 6)},
      {"Y2026.DAT", Repeat(DayTotalsRecord::Empty(), 366)},
      {"COMPANY.DAT", Repeat(CompanyRecord::Empty(), 1)},
      {"SALESMAN.DAT", Repeat(SalespersonRecord::Empty(), 4)},
  };
  // The map covers the record files only. The four settings are compared as text below, and the
  // menus have tests of their own.
  for (const auto& [name, bytes] : expected) EXPECT_EQ(FileBytes(File(name)), bytes) << name;
  // The record lengths are written out as numbers here, so a record type that changes its size
  // fails even though the images above would change with it: 16 * 102 = 1632 bytes and 11 * 46 =
  // 506 bytes.
  EXPECT_EQ(fs::file_size(File("CUSTOMER.DAT")), 16u * 102u);
  EXPECT_EQ(fs::file_size(File("CUSTNAME.INX")), 11u * 46u);

  // The leading space and the CR LF belong to the file's format and are compared with the rest.
  EXPECT_EQ(FileText(File("INVOICE.INI")), " 0\r\n");
  EXPECT_EQ(FileText(File("TAX.INI")), " .06\r\n");
  EXPECT_EQ(FileText(File("OPENPAGE.INI")), "PRESENT\r\n");
  EXPECT_EQ(FileText(File("SALES.INI")), "2026\r\n");
  // Read back through DataDir, the same lines come without their CR LF.
  EXPECT_EQ(dir_.ReadFirstItem("OPENPAGE.INI"), "PRESENT");
  EXPECT_EQ(dir_.ReadFirstItem("SALES.INI"), "2026");

  // Nothing else: no temporary file is left behind.
  EXPECT_EQ(Snapshot(dir_.root()).size(), kAllFiles.size());
}

// Pins the layout of the 77 byte invoice record twice: as setup leaves it, and after each setter
// has written its field.
TEST_F(Setup, FreshInvoiceRecordsAreFreeAndBlank) {
  Run();
  auto invoices = dir_.OpenRecords("INVOICE.DAT", InvoiceRecord::kLength);
  ASSERT_EQ(invoices.Count(), 6);
  // Records are numbered from 1, so 6 is the last one of the file.
  auto r = invoices.Get<InvoiceRecord>(6);
  EXPECT_EQ(r.Status(), 254);
  EXPECT_EQ(r.CustomerKind(), 0.0);
  EXPECT_EQ(r.InvoiceNumber(), 0);
  EXPECT_EQ(r.SaleDate(), 0.0);
  EXPECT_EQ(r.SaleTotal(), 0.0);
  EXPECT_EQ(r.CustomerSlot(), 0);
  EXPECT_EQ(r.CustomerName(), std::string(30, ' '));
  // Bytes 1 to 10 have no setter in this test. They hold two groups of five bytes, each 254
  // followed by four zeros.
  const ByteVec reserved(r.bytes.begin() + 1, r.bytes.begin() + 11);
  EXPECT_EQ(reserved, (ByteVec{254, 0, 0, 0, 0, 254, 0, 0, 0, 0}));

  // The fields lie where the searches read them.
  r.SetStatus(0);
  r.SetCustomerKind(5551234567.0);
  r.SetInvoiceNumber(1002);
  r.SetSaleDate(1052026);
  r.SetSaleTotal(106.5);
  r.SetCustomerSlot(-2);
  r.SetCustomerName("JOHN SMITH");
  // Offsets count from 0, with the status in byte 0. Each field starts where the one before ends,
  // as in 11 + 8 = 19 and 19 + 4 = 23, except for the gap at 43 to 46; the name fills 47 to 76.
  EXPECT_EQ(GetDouble(r.span(), 11), 5551234567.0);
  EXPECT_EQ(GetInt32(r.span(), 19), 1002);
  EXPECT_EQ(GetDouble(r.span(), 23), 1052026.0);
  EXPECT_EQ(GetDouble(r.span(), 31), 106.5);
  EXPECT_EQ(GetInt32(r.span(), 39), -2);
  // The ten letters are padded with blanks to the full width of 30.
  EXPECT_EQ(GetText(r.span(), 47, 30), "JOHN SMITH" + std::string(20, ' '));
  // Writing the fields around them must leave bytes 1 to 10 and 43 to 46 as they were.
  EXPECT_EQ(ByteVec(r.bytes.begin() + 1, r.bytes.begin() + 11), reserved);
  EXPECT_EQ(ByteVec(r.bytes.begin() + 43, r.bytes.begin() + 47), (ByteVec{0, 0, 0, 0}));
}

TEST_F(Setup, RerunCreatesNothingAndChangesNothing) {
  Run();
  {
    // The record file lives only in this inner block, so it is gone before the snapshot is taken.
    // The item stored makes STOCK.DAT differ from its empty image; a file written anew would lose
    // it.
    auto stock = dir_.OpenRecords("STOCK.DAT", StockRecord::kLength);
    auto item = stock.Get<StockRecord>(3);
    item.SetStatus(0);
    item.SetStockNumber("ABC-12");
    stock.Put(3, item);
  }
  // A value other than the .06 of a new shop, so that a rewritten TAX.INI would show in the
  // comparison.
  dir_.ReplaceSettingLine("TAX.INI", " .075");
  auto before = Snapshot(dir_.root());
  EXPECT_TRUE(Run().empty());
  EXPECT_EQ(Snapshot(dir_.root()), before);
}

TEST_F(Setup, DeletedFileIsRecreatedAlone) {
  Run();
  // Each round ends with the folder equal to this again, so the next round also starts from a
  // complete shop with one file removed.
  const auto fresh = Snapshot(dir_.root());
  for (const char* name :
       {"CUSTCITY.INX", "INVOICE.DAT", "Y2026.DAT", "SALES.INI", "MAINMENU.DAT", "COMPANY.DAT"}) {
    SCOPED_TRACE(name);
    fs::remove(File(name));
    EXPECT_EQ(Run(), std::vector<std::string>{name});
    EXPECT_EQ(Snapshot(dir_.root()), fresh);
  }
}

TEST_F(Setup, InterruptedRunLeavesOnlyWholeFiles) {
  // A leftover temporary of a run that died while writing STOCK.DAT is not taken for the file.
  fs::create_directories(dir_.root());
  std::ofstream(File("STOCK.DAT.new"), std::ios::binary) << "half a file";
  // PURCHASE.DAT cannot be written: its temporary name is taken by a folder.
  fs::create_directory(File("PURCHASE.DAT.new"));
  // The callback is the only source of the names here: the call ends in an exception and returns
  // no list.
  std::vector<std::string> reported;
  EXPECT_THROW(CreateInstallation(dir_, caps_, "2026",
                                  [&](const std::string& name) { reported.push_back(name); }),
               DiskError);
  // The nine names ahead of PURCHASE.DAT. Files finished before the failure stay, and nothing
  // after it is attempted.
  const std::vector<std::string> before_purchase(kAllFiles.begin(), kAllFiles.begin() + 9);
  EXPECT_EQ(reported, before_purchase);
  EXPECT_FALSE(fs::exists(File("PURCHASE.DAT")));
  EXPECT_EQ(FileBytes(File("STOCK.DAT")), Repeat(StockRecord::Empty(), 7));
  // The leftover was replaced and not just ignored: STOCK.DAT is whole and its temporary name is
  // free again.
  EXPECT_FALSE(fs::exists(File("STOCK.DAT.new")));

  // With the obstacle gone, the second run makes just the fifteen files still lacking,
  // PURCHASE.DAT first.
  fs::remove(File("PURCHASE.DAT.new"));
  const std::vector<std::string> rest(kAllFiles.begin() + 9, kAllFiles.end());
  EXPECT_EQ(Run(), rest);
  EXPECT_EQ(Snapshot(dir_.root()).size(), kAllFiles.size());
}

TEST_F(Setup, FolderUnderAPlainFileIsAClearFailure) {
  fs::create_directories(dir_.root());
  std::ofstream(File("plain")) << "a file, not a folder";
  // No folder can be made below a plain file, so creating the shop's root has to fail.
  DataDir bad(File("plain") / "sub");
  try {
    CreateInstallation(bad, caps_, "2026");
    // Reached only when nothing was thrown. The try block stands in for EXPECT_THROW because the
    // message must be looked at too: it has to name the folder.
    FAIL() << "no failure";
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find((File("plain") / "sub").string()), std::string::npos)
        << e.what();
  }
}

// Lines of a menu file: every line ends with CR LF, no other line break.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // "AB\r\nC" gives the line "AB" and a test failure for the "C" left over; an empty text gives
    // no lines and no failure.
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF";
      break;
    }
    std::string line = text.substr(pos, end - pos);
    // The search stops at the pair CR LF, so a CR or LF standing alone would still be inside the
    // line.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

// The blank after the key is part of the match, so "1" does not find a line starting with "10".
// rfind from position 0 looks at the start of the line only.
bool NamesChoice(const std::vector<std::string>& lines, const std::string& key) {
  for (const auto& l : lines)
    if (Trim(l).rfind(key + " ", 0) == 0) return true;
  return false;
}

TEST_F(Setup, MenuFilesFillTheirMenus) {
  Run();
  struct Menu {
    const char* file;
    std::size_t lines;
    // Columns left free before each line. With 10 of them a line may hold at most 69 characters.
    std::size_t indent;
    int first_row, clock_row;
    std::vector<std::string> keys;
  } menus[] = {
      {"CUSTMENU.DAT", 15, 10, 5, 22, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ESC"}},
      {"STOKMENU.DAT", 12, 8, 5, 20, {"1", "2", "3", "4", "5", "6", "7", "ESC"}},
      {"SALEMENU.DAT", 12, 5, 5, 20, {"1", "2", "3", "4", "5", "6", "7", "ESC"}},
  };
  for (const auto& m : menus) {
    SCOPED_TRACE(m.file);
    auto lines = CrLfLines(FileText(File(m.file)));
    EXPECT_EQ(lines.size(), m.lines);
    // Shorter than a full row, so no line wraps onto the next row; clear of the clock line.
    for (const auto& l : lines) EXPECT_LT(m.indent + l.size(), 80u) << l;
    // The last row taken must lie above the clock: CUSTMENU.DAT's 15 lines from row 5 end on row
    // 19, clear of row 22.
    EXPECT_LT(m.first_row + static_cast<int>(lines.size()) - 1, m.clock_row);
    for (const auto& k : m.keys) EXPECT_TRUE(NamesChoice(lines, k)) << k;
  }
}

TEST_F(Setup, MainMenuHoldsNineItemsClearOfPromptAndClock) {
  Run();
  auto lines = CrLfLines(FileText(File("MAINMENU.DAT")));
  // 19 lines of screen picture come first, then the nine items. It is an ASSERT because the code
  // below indexes up to lines[27].
  ASSERT_EQ(lines.size(), 19u + 9u);
  ItemReader items(lines, 19);
  std::vector<std::string> read;
  for (int k = 1; k <= 9; ++k) read.push_back(items.Next());
  // A tenth item must not exist: the reader has to meet the end of the file right after the ninth.
  EXPECT_THROW(items.Next(), InputPastEnd);
  for (std::size_t k = 0; k < 9; ++k) {
    // Each item is its whole line: nothing split off at a comma, nothing empty.
    EXPECT_EQ(read[k], Trim(lines[19 + k]));
    EXPECT_FALSE(read[k].empty()) << "item " << k + 1;
    // Counts two columns before the item, which leaves it 77 characters at most.
    EXPECT_LT(2 + read[k].size(), 80u) << read[k];
  }
  for (const char* key : {"1", "2", "3", "4", "5", "ESC"})
    EXPECT_TRUE(NamesChoice(read, key)) << key;
  for (std::size_t i = 0; i < 19; ++i) EXPECT_LT(lines[i].size(), 80u) << lines[i];

  // Row 13 from column 3 takes the prompt; row 19 takes the date (columns 1-10) and the time
  // (columns 30-40). Items sit on rows 2 to 10 only.
  auto blank_at = [&](std::size_t row, std::size_t col, std::size_t width) {
    // Rows and columns count from 1, string positions from 0. A line that ends before the area, or
    // inside it, counts as blank from there on.
    const std::string& l = lines[row - 1];
    for (std::size_t c = col; c < col + width && c <= l.size(); ++c)
      if (l[c - 1] != ' ') return false;
    return true;
  };
  EXPECT_TRUE(blank_at(13, 3, 26));
  EXPECT_TRUE(blank_at(19, 1, 10));
  EXPECT_TRUE(blank_at(19, 30, 11));
}

// Default capacities: the files of megabytes are written whole, not left sparse.
TEST(SetupDefaults, LargeFilesAreRealBytes) {
  TempDir tmp;
  DataDir dir(tmp.path());
  Capacities caps;
  CreateInstallation(dir, caps, "2026");
  struct Sized {
    const char* name;
    std::uintmax_t size;
  } files[] = {
      {"INVOICE.DAT", static_cast<std::uintmax_t>(caps.InvoiceSlots) * 77},
      {"CUSTOMER.DAT", static_cast<std::uintmax_t>(caps.CustomerSlots()) * 102},
      {"PURCHASE.DAT", static_cast<std::uintmax_t>(caps.PurchaseSlots) * 67},
      {"STOCK.DAT", static_cast<std::uintmax_t>(caps.StockSlots) * 140},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fs::file_size(dir.PathOf(f.name)), f.size);
    struct stat st {};
    ASSERT_EQ(::stat(dir.PathOf(f.name).c_str(), &st), 0);
    // st_blocks counts allocated units of 512 bytes. A sparse file reports its full length in
    // file_size but has fewer blocks than that here.
    EXPECT_GE(static_cast<std::uintmax_t>(st.st_blocks) * 512, f.size);
  }
  // Across the write chunks every record is still the free image.
  EXPECT_EQ(FileBytes(dir.PathOf("INVOICE.DAT")),
            Repeat(InvoiceRecord::Empty(), caps.InvoiceSlots));
}

struct ProgramRun {
  int status;
  std::string out, err;
};

// Runs the real program through the shell, with the paths in single quotes so that blanks do not
// split them. `work` must exist beforehand, since the shell opens the two output files there.
ProgramRun RunSetup(const fs::path& work, const std::string& dir_arg) {
  const fs::path out = work / "out.txt", err = work / "err.txt";
  std::string cmd = std::string("'") + SETUP_PROGRAM + "' '" + dir_arg + "' >'" + out.string() +
                    "' 2>'" + err.string() + "'";
  int rc = std::system(cmd.c_str());
  // system() returns a wait status, not an exit code, so it has to be unpacked; -1 stands for a
  // shell that did not exit normally.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, FileText(out), FileText(err)};
}

TEST(SetupProgram, CreatesThenFindsNothingToCreate) {
  TempDir tmp;
  // Two levels are missing, so the program has to create the parent folder as well.
  const fs::path shop = tmp.path() / "new" / "shop";
  auto first = RunSetup(tmp.path(), shop.string());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_NE(first.out.find("created STOCK.DAT\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("created SALEMENU.DAT\n"), std::string::npos) << first.out;
  // One line for each of the 24 files and no line besides.
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'),
            static_cast<long>(kAllFiles.size()));
  auto second = RunSetup(tmp.path(), shop.string());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "nothing to create\n");
}

TEST(SetupProgram, UnwritableFolderGivesMessageAndFailureStatus) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "plain file";
  auto run = RunSetup(tmp.path(), (tmp.path() / "file" / "sub").string());
  EXPECT_NE(run.status, 0);
  // Nothing may be reported as created when the folder itself cannot be made.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("setup: cannot create the folder"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("file/sub"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace shelfward

namespace shelfward {
namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderFiles(const TempFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    files[entry.path().filename().string()] = folder.Read(entry.path().filename().string());
  return files;
}

// The tests below setup make their shops without it (sale/sale_test_files.h,
// shell/shell_test_files.h): what they make must stay what setup makes, file for file and byte
// for byte, or those tests would run on a shop no installation has.
TEST(TestInstallations, AreByteForByteWhatSetupMakes) {
  // Runs once with small capacities and once with the defaults, so a size fixed by mistake in the
  // test files cannot match both.
  for (const Capacities& caps : {testing::SmallSaleCapacities(), Capacities{}}) {
    SCOPED_TRACE(caps.StockSlots);
    TempFolder made("setup-made"), whole("test-whole"), sale("test-sale");
    CreateInstallation(DataDir(made.path()), caps, "2026");
    testing::WriteEmptyInstallation(DataDir(whole.path()), caps, "2026");
    testing::WriteEmptySaleFiles(DataDir(sale.path()), caps, "2026");
    const auto by_setup = FolderFiles(made);
    // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print the contents of
    // both maps, megabytes of them at the default capacities.
    EXPECT_TRUE(FolderFiles(whole) == by_setup) << "the test installation differs from setup's";
    const auto sale_files = FolderFiles(sale);
    // The sale files lack OPENPAGE.INI and the four menus: 19 + 5 = 24.
    EXPECT_EQ(sale_files.size() + 5, by_setup.size()) << "all but OPENPAGE.INI and the menus";
    for (const auto& [name, bytes] : sale_files) {
      SCOPED_TRACE(name);
      // Must stop the test, because at() below would throw for a name that setup does not make.
      ASSERT_TRUE(by_setup.contains(name));
      EXPECT_TRUE(bytes == by_setup.at(name));
    }
  }
}

}  // namespace
}  // namespace shelfward
