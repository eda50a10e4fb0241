/*
 * Makes one sample shop for the fixed day 12-22-2026 and holds it against what its files contain.
 * Counts are taken from the status bytes of the records, so the summary and the export are both
 * checked by a second way of counting. The tests share the shop through static members, and one of
 * them compares its files byte for byte with a fresh shop, so a test must leave it as it found it.
 */
#include "setup/demo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "company/company_record.h"
#include "customers/customer_record.h"
#include "forms/test_kit.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "salesperson/salesperson_record.h"
#include "setup/check.h"
#include "setup/export.h"
#include "stock/stock_records.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

// Records whose first byte (Status) is `in_use`, counted straight from the bytes.
int InUse(const DataDir& dir, std::string_view name, std::size_t length, std::uint8_t in_use = 0) {
  const RecordFile file = dir.OpenRecords(name, length);
  int count = 0;
  std::vector<std::uint8_t> r(length);
  for (std::int64_t n = 1; n <= file.Count(); ++n) {
    file.Read(n, r);
    count += r[0] == in_use;
  }
  return count;
}

// One demo shop for the whole suite: it takes a few seconds to close a month of sales.
class DemoShop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new TempFolder;
    dir_ = new DataDir(tmp_->path() / "demo");
    summary_ = MakeDemoShop(*dir_, "12-22-2026");
  }
  // dir_ goes before tmp_, the reverse of SetUpTestSuite, because it names a folder inside the
  // temporary one.
  static void TearDownTestSuite() {
    delete dir_;
    delete tmp_;
  }
  static TempFolder* tmp_;
  static DataDir* dir_;
  static DemoSummary summary_;
};
TempFolder* DemoShop::tmp_ = nullptr;
DataDir* DemoShop::dir_ = nullptr;
DemoSummary DemoShop::summary_;

TEST_F(DemoShop, HoldsWhatTheIssueAsks) {
  EXPECT_EQ(summary_.items, 42);
  EXPECT_EQ(summary_.customers, 35);
  EXPECT_EQ(summary_.salespersons, 3);
  EXPECT_GE(summary_.sales, 60);
  EXPECT_EQ(InUse(*dir_, "STOCK.DAT", StockRecord::kLength), summary_.items);
  EXPECT_EQ(InUse(*dir_, "INVOICE.DAT", InvoiceRecord::kLength), summary_.sales);
  EXPECT_EQ(InUse(*dir_, "UNIT.DAT", ComponentRecord::kLength), 6);
  // The month ends yesterday: the last invoice is of 12-21-2026, the first of the Monday a month
  // before (11-22-2026 is a Sunday, when the shop is closed).
  const RecordFile invoices = dir_->OpenRecords("INVOICE.DAT", InvoiceRecord::kLength);
  // Sale dates are numbers in mmddyyyy form: 11232026 is November 23, 2026. Taking record 1 as the
  // first sale and record summary_.sales as the last also requires the invoices to fill the file
  // from its start.
  EXPECT_EQ(invoices.Get<InvoiceRecord>(1).SaleDate(), 11232026);
  EXPECT_EQ(invoices.Get<InvoiceRecord>(summary_.sales).SaleDate(), 12212026);
  EXPECT_EQ(dir_->ReadFirstItem("INVOICE.INI"), std::to_string(summary_.sales));
  // Yesterday's totals are stored; today's are not.
  const RecordFile year = dir_->OpenRecords("Y2026.DAT", DayTotalsRecord::kLength);
  // The last argument is the leap-year flag, 0 because 2026 has no February 29.
  const auto yesterday = year.Get<DayTotalsRecord>(DayRecordNumber("12", 21, 0));
  EXPECT_EQ(yesterday.DayStatus(), 0);
  EXPECT_GT(yesterday.DayTotal(), 0);
  EXPECT_EQ(year.Get<DayTotalsRecord>(DayRecordNumber("12", 22, 0)).DayStatus(), 255);
}

TEST_F(DemoShop, PassesTheIntegrityCheck) {
  EXPECT_EQ(CheckInstallation(*dir_, Capacities{}), std::vector<std::string>{});
}

TEST_F(DemoShop, TheSameDayMakesTheSameShop) {
  const DataDir again(tmp_->path() / "again");
  MakeDemoShop(again, "12-22-2026");
  // A value stored from the clock or from an unseeded random number would show up here as a file
  // that differs.
  for (const auto& e : fs::directory_iterator(dir_->root())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(FileText(e.path()), FileText(again.PathOf(name))) << name;
  }
}

// Python's csv module reads the export back: one row per record in use, counted from the bytes.
TEST_F(DemoShop, ExportReadsBackInPythonWithARowPerRecordInUse) {
  if (std::system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  const fs::path csv = tmp_->path() / "csv";
  ExportInstallation(*dir_, csv);
  const fs::path counts = tmp_->path() / "counts";
  // strict=True makes the csv module raise an error on malformed quoting, and newline='' hands it
  // the line ends as written. The set of widths must hold a single value, so the rows have as many
  // fields as the header.
  const std::string script =
      "import csv, glob, os, sys\n"
      "for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.csv'))):\n"
      "    with open(path, newline='', encoding='utf-8') as f:\n"
      "        rows = list(csv.reader(f, strict=True))\n"
      "    widths = {len(r) for r in rows}\n"
      "    assert len(widths) == 1, path\n"
      "    print(os.path.basename(path), len(rows) - 1)\n";
  // The unnamed stream is closed at the end of this statement, so the script is complete before
  // Python starts.
  std::ofstream(tmp_->path() / "count.py") << script;
  const std::string cmd = "python3 '" + (tmp_->path() / "count.py").string() + "' '" +
                          csv.string() + "' > '" + counts.string() + "'";
  // std::system returns a wait status, not the exit code, hence WIFEXITED before WEXITSTATUS.
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << FileText(counts);

  std::map<std::string, int> got;
  std::istringstream lines(FileText(counts));
  std::string name;
  int rows = 0;
  while (lines >> name >> rows) got[name] = rows;

  const DataDir& d = *dir_;
  // The sales run from 11-23 to 12-21 of 2026, so this one year file holds all the stored days.
  const RecordFile year = d.OpenRecords("Y2026.DAT", DayTotalsRecord::kLength);
  int days = 0;
  for (std::int64_t n = 1; n <= year.Count(); ++n)
    days += year.Get<DayTotalsRecord>(n).DayStatus() == 0;
  const std::map<std::string, int> expected = {
      {"customers.csv", InUse(d, "CUSTOMER.DAT", CustomerRecord::kLength)},
      {"stock_items.csv", InUse(d, "STOCK.DAT", StockRecord::kLength)},
      {"purchase_lots.csv", InUse(d, "PURCHASE.DAT", PurchaseRecord::kLength)},
      {"locations.csv", InUse(d, "LOCATE.DAT", LocationRecord::kLength)},
      {"components.csv", InUse(d, "UNIT.DAT", ComponentRecord::kLength)},
      {"invoices.csv", InUse(d, "INVOICE.DAT", InvoiceRecord::kLength)},
      {"day_totals.csv", days},
      {"salespersons.csv", InUse(d, kSalespersonFileName, SalespersonRecord::kLength)},
      {"company.csv", 1},
  };
  EXPECT_EQ(got, expected);
  // A fixed number, so that two counts wrong in the same way, such as both 0, cannot pass.
  EXPECT_EQ(got["customers.csv"], 35);
}

}  // namespace
}  // namespace shelfward
