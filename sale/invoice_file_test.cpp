/*
 * Tests the files that closing a sale writes: the invoice counter, the invoice records and the
 * year file of daily totals. The tests write through the ledger functions and then read the
 * records or the raw file text back, so they check the stored form as well as the returned values.
 * The counter and the invoice records are tested together because the last number is taken from
 * both. The last test puts the writes inside an operation that fails.
 */
#include "ledger/invoice_file.h"

#include <gtest/gtest.h>

#include "ledger/day_totals.h"
#include "ledger/year_file.h"
#include "sale/sale_test_files.h"
#include "store/operation.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using testing::SaleFiles;

struct InvoiceFiles : SaleFiles {
  RecordFile Invoices() const { return Open(kInvoiceFileName, InvoiceRecord::kLength); }
  // Fills record n as an invoice in use: status 0 and a number, the rest as in an empty record.
  // Position and number are separate, so a test can tell them apart.
  void Issued(std::int64_t n, std::int32_t number) const {
    InvoiceRecord r = InvoiceRecord::Empty();
    r.SetStatus(0);
    r.SetInvoiceNumber(number);
    Invoices().Put(n, r);
  }
  float Counter() const { return ReadInvoiceCounter(inst.dir, Invoices(), inst.caps); }
};

TEST(InvoiceCounter, ReadsTheLastNumberAndNeverFallsBelowAStoredOne) {
  InvoiceFiles f;
  struct Case {
    const char* ini;
    // Text that does not start with a number counts as 0, and reading stops at the first character
    // that cannot belong to it, so "17,5" gives 17.
    float counter;
  } cases[] = {{" 1001\r\n", 1001}, {"", 0}, {"X12\r\n", 0}, {"  17,5\r\n", 17}};
  for (const Case& c : cases) {
    f.folder.Write("INVOICE.INI", c.ini);
    EXPECT_EQ(f.Counter(), c.counter) << c.ini;
  }
  // A counter file put back from an old copy: the stored invoices decide.
  f.Issued(1, 41);
  f.Issued(2, 42);
  f.folder.Write("INVOICE.INI", " 7\r\n");
  EXPECT_EQ(f.Counter(), 42);
  // The larger of the two sources wins: 7 against a stored 42 gave 42, while 50 against 42 gives
  // 50.
  f.folder.Write("INVOICE.INI", " 50\r\n");
  EXPECT_EQ(f.Counter(), 50);
  // An empty counter file counts as 0, but a missing one is an error even though the stored
  // invoices could still supply 42.
  std::filesystem::remove(f.folder / "INVOICE.INI");
  EXPECT_THROW(f.Counter(), FileNotFound);
}

TEST(InvoiceCounter, WrittenInNumberToTextForm) {
  InvoiceFiles f;
  WriteInvoiceCounter(f.inst.dir, 1002);
  EXPECT_EQ(f.folder.Read("INVOICE.INI"), " 1002\r\n");
  EXPECT_EQ(f.Counter(), 1002);
}

TEST(StoreInvoice, FirstFreeRecordWithEveryField) {
  InvoiceFiles f;
  f.Issued(1, 1);
  f.Issued(2, 2);
  f.Issued(3, 3);  // records 4 and 5 are free
  RecordFile invoices = f.Invoices();
  // Kept so that the reserved bytes can be compared after the store.
  InvoiceRecord before = invoices.Get<InvoiceRecord>(4);
  InvoiceData sale{1002, "03-07-2026", 5551234567.0, 17, " JOHN Q ", "SMITH ", 107.5f};
  EXPECT_EQ(StoreInvoice(f.inst.dir, invoices, f.inst.caps, sale), 4);

  InvoiceRecord r = f.Invoices().Get<InvoiceRecord>(4);
  EXPECT_EQ(r.Status(), 0);
  EXPECT_EQ(r.CustomerKind(), 5551234567.0);
  EXPECT_EQ(r.InvoiceNumber(), 1002);
  // The date is stored as the number mmddyyyy, so 03-07-2026 loses its leading zero and becomes
  // 3072026.
  EXPECT_EQ(r.SaleDate(), 3072026);
  EXPECT_EQ(r.SaleTotal(), 107.5);
  EXPECT_EQ(r.CustomerSlot(), 17);
  // The stray blanks around both names are dropped, one blank joins them, and the 12 characters
  // are padded to the field's 30.
  EXPECT_EQ(r.CustomerName(), "JOHN Q SMITH" + std::string(18, ' '));
  // The reserved bytes are written back as they were.
  for (std::size_t i = 1; i < 11; ++i) EXPECT_EQ(r.bytes[i], before.bytes[i]) << i;
  for (std::size_t i = 43; i < 47; ++i) EXPECT_EQ(r.bytes[i], before.bytes[i]) << i;
  // The next free record must stay empty: one sale fills one record.
  EXPECT_EQ(f.Invoices().Get<InvoiceRecord>(5), InvoiceRecord::Empty());
}

TEST(StoreInvoice, CashCustomerLongNameAndFullFile) {
  InvoiceFiles f;
  RecordFile invoices = f.Invoices();
  EXPECT_EQ(StoreInvoice(f.inst.dir, invoices, f.inst.caps,
                         {1, "12-21-2026", 0, 0, "CASH CUSTOMER", "", 0}),
            1);
  EXPECT_EQ(f.Invoices().Get<InvoiceRecord>(1).CustomerName(),
            "CASH CUSTOMER" + std::string(17, ' '));
  EXPECT_EQ(f.Invoices().Get<InvoiceRecord>(1).CustomerKind(), 0);
  EXPECT_EQ(StoreInvoice(f.inst.dir, invoices, f.inst.caps,
                         {2, "12-21-2026", 1, 3, "BARTHOLOMEW ALEX", "WINTERBOTTOMSON", 5}),
            2);
  // The joined name has 32 characters and is cut to 30, which drops the final "ON".
  EXPECT_EQ(f.Invoices().Get<InvoiceRecord>(2).CustomerName(), "BARTHOLOMEW ALEX WINTERBOTTOMS");

  for (int n = 3; n <= 5; ++n) f.Issued(n, n);
  const std::string full = f.folder.Read("INVOICE.DAT");
  // A full file is reported by the result 0, not by an exception, and no byte of it changes.
  EXPECT_EQ(StoreInvoice(f.inst.dir, invoices, f.inst.caps, {6, "12-21-2026", 0, 0, "X", "", 1}),
            0);
  EXPECT_EQ(f.folder.Read("INVOICE.DAT"), full);
}

// The first free record is found by a binary search over the run of records in use: at every
// fill of the 5-record file, from empty to full, it is the record after the run.
TEST(StoreInvoice, FirstFreeRecordAtEveryFill) {
  for (int used = 0; used <= 5; ++used) {
    InvoiceFiles f;
    for (int n = 1; n <= used; ++n) f.Issued(n, 100 + n);
    // With 0 in the counter file the number can only come from the last record in use: three used
    // records give 103.
    f.folder.Write("INVOICE.INI", " 0\r\n");
    RecordFile invoices = f.Invoices();
    EXPECT_EQ(FirstFreeInvoice(invoices, f.inst.caps), used < 5 ? used + 1 : 0) << used;
    EXPECT_EQ(f.Counter(), used == 0 ? 0 : 100 + used) << used;
    EXPECT_EQ(StoreInvoice(f.inst.dir, invoices, f.inst.caps, {7, "12-21-2026", 0, 0, "X", "", 1}),
              used < 5 ? used + 1 : 0)
        << used;
  }
}

// A damaged file whose records in use do not run unbroken from record 1 (record 2 free between
// records in use): the search takes a free record that follows one in use, never a record that
// holds an invoice, and the counter reads on from the invoice before it.
TEST(StoreInvoice, AGapInTheFileNeverOverwritesAnInvoice) {
  InvoiceFiles f;
  f.Issued(1, 11);
  f.Issued(3, 13);
  f.Issued(4, 14);
  f.folder.Write("INVOICE.INI", " 0\r\n");
  RecordFile invoices = f.Invoices();
  EXPECT_EQ(f.Counter(), 14);
  const std::int64_t n =
      StoreInvoice(f.inst.dir, invoices, f.inst.caps, {15, "12-21-2026", 0, 0, "X", "", 1});
  // Either free record is acceptable, since 2 follows record 1 and 5 follows record 4; the test
  // does not fix which one the search meets.
  ASSERT_TRUE(n == 2 || n == 5) << n;
  EXPECT_EQ(f.Invoices().Get<InvoiceRecord>(n).InvoiceNumber(), 15);
  for (std::int64_t used : {1, 3, 4})
    EXPECT_EQ(f.Invoices().Get<InvoiceRecord>(used).InvoiceNumber(), 10 + used) << used;
}

TEST(DayTotals, LoadAndStoreTodaysRecord) {
  SaleFiles f;
  EXPECT_EQ(LoadDayTotals(f.inst.dir, "12-21-2026").total, 0);
  RecordFile year = OpenDayTotalsFile(f.inst.dir, "12-21-2026");
  StoreDayTotals(f.inst.dir, year, "12-21-2026", {100, 7.5f, 107.5f});
  // Records are numbered by day of the year: 334 days up to the end of November plus 21 make 355.
  const auto r = year.Get<DayTotalsRecord>(355);
  EXPECT_EQ(r.DayStatus(), 0);
  EXPECT_EQ(r.DaySales(), 100);
  EXPECT_EQ(r.DayTax(), 7.5f);
  EXPECT_EQ(r.DayTotal(), 107.5f);
  for (std::size_t i : {5, 6, 7, 8, 13, 24}) EXPECT_EQ(r.bytes[i], ' ') << i;
  const DayTotals back = LoadDayTotals(f.inst.dir, "12-21-2026");
  EXPECT_EQ(back.sale, 100);
  EXPECT_EQ(back.tax, 7.5f);
  EXPECT_EQ(back.total, 107.5f);
  // The record of the day before stays empty, which would show a position wrong by one.
  EXPECT_EQ(year.Get<DayTotalsRecord>(354), DayTotalsRecord::Empty());
}

TEST(DayTotals, MissingYearFileIsCreatedWholeAndStartsAtZero) {
  SaleFiles f;
  const DayTotals t = LoadDayTotals(f.inst.dir, "01-02-2027");
  EXPECT_EQ(t.sale, 0);
  EXPECT_EQ(t.total, 0);
  ASSERT_TRUE(f.inst.dir.Exists("Y2027.DAT"));
  RecordFile year = f.Open("Y2027.DAT", DayTotalsRecord::kLength);
  // The file has 366 records although 2027 has only 365 days.
  EXPECT_EQ(year.Count(), 366);
  for (int n = 1; n <= 366; ++n) ASSERT_EQ(year.Get<DayTotalsRecord>(n), DayTotalsRecord::Empty());

  // A short (damaged) file reads as 0 totals for a day beyond its end.
  f.folder.Write("Y2028.DAT", std::string(25 * 10, '\0'));
  // 2028 is a leap year, so its last day is day 366, far past the end of the 250 bytes written
  // here.
  EXPECT_EQ(LoadDayTotals(f.inst.dir, "12-31-2028").total, 0);
}

TEST(DayTotals, AFailedCloseLeavesTheRecordAsItWas) {
  SaleFiles f;
  RecordFile year = OpenDayTotalsFile(f.inst.dir, "12-21-2026");
  const std::string before = f.folder.Read("Y2026.DAT");
  try {
    // The scope lives inside the try block, so the exception destroys it without a Commit before
    // the files are compared below.
    OperationScope op(f.inst.dir, {&year});
    StoreDayTotals(f.inst.dir, year, "12-21-2026", {1, 2, 3});
    // The counter is not in the scope's list of files, yet its write must be undone together with
    // the year record.
    WriteInvoiceCounter(f.inst.dir, 99);
    throw DiskError("the disk is full");
  } catch (const DiskError&) {
  }
  EXPECT_EQ(f.folder.Read("Y2026.DAT"), before);
  EXPECT_EQ(f.folder.Read("INVOICE.INI"), " 0\r\n");
}

}  // namespace
}  // namespace shelfward
