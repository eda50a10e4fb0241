#include "sale/sale_close.h"

#include <gtest/gtest.h>

#include <iostream>

#include "console/script_backend.h"
#include "ledger/invoice_file.h"
#include "ledger/year_file.h"
#include "sale/sale_test_files.h"
#include "store/testing/fault_test_kit.h"

namespace shelfward {
namespace {

using testing::SaleFiles;

// The close of a sale with every write failing once, the disk full, and the program killed at
// every change in turn: the files are always exactly as before the close or as after it.
TEST(SaleClose, AllOrNothingAtEveryChange) {
  SaleFiles f;
  const auto bolt = f.AddItem("BOLT", 0.5f);
  f.AddLots(bolt, {{30126, 5}, {20126, 10}});
  const auto nut = f.AddItem("NUT", 0.25f);
  f.AddLots(nut, {{10126, 12}});
  const auto kit = f.AddItem("KIT", 3);
  f.AddComponents(kit, {{nut, 2}, {bolt, 1}});

  const FaultReport report = RunFaultTests(f.inst, [&](const Installation& inst) {
    ScriptBackend backend;
    Console con(backend);
    StockStore store(inst);
    RecordFile invoices = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
    Sale sale;
    sale.customer.first_name = "CASH CUSTOMER";
    for (auto [slot, q] : {std::pair{bolt, 12.0f}, {kit, 2.0f}}) {
      SaleLine l;
      l.item_slot = slot;
      l.quantity = q;
      l.line_total = q;
      sale.lines.push_back(l);
    }
    sale.invoice_number = 1;
    CountTotals(sale);
    DayTotals day{100, 7.5f, 107.5f};
    CloseSale(inst, store, invoices, sale, "12-21-2026", day);
  });
  EXPECT_GT(report.changes, 5);
  std::cout << report.Table("close of a sale");
}

// A visit that ran past midnight added its held totals (the day before's included) to the new
// day's record: Y2027.DAT record 1 got 103.00 / 10.30 / 113.30 for a sale of 2.00 + 0.20. Each
// sale goes into its own day's record, in its own year's file (made when it is missing).
TEST(SaleClose, EachSaleGoesToItsOwnDaysRecord) {
  SaleFiles f;
  {
    RecordFile year = f.Open("Y2026.DAT", DayTotalsRecord::kLength);
    DayTotalsRecord held = DayTotalsRecord::Empty();
    held.SetDaySales(100);
    held.SetDayTax(10);
    held.SetDayTotal(110);
    year.Put(365, held);
  }
  ASSERT_FALSE(f.inst.dir.Exists("Y2027.DAT"));
  ScriptBackend backend;
  Console con(backend);
  StockStore store(f.inst);
  RecordFile invoices = f.Open(kInvoiceFileName, InvoiceRecord::kLength);
  DayTotals day = LoadDayTotals(f.inst.dir, "12-31-2026");
  auto close = [&](float number, float total, std::string_view today) {
    Sale sale;
    sale.customer.first_name = "CASH CUSTOMER";
    sale.invoice_number = number;
    sale.total_sale = total;
    sale.total_tax = total / 10;
    sale.grand_total = sale.total_sale + sale.total_tax;
    CloseSale(f.inst, store, invoices, sale, today, day);
  };
  close(1, 1, "12-31-2026");
  close(2, 2, "01-01-2027");
  EXPECT_FLOAT_EQ(day.sale, 2);
  EXPECT_FLOAT_EQ(day.tax, 0.2f);
  EXPECT_FLOAT_EQ(day.total, 2.2f);
  const auto record = [&](std::string_view file, int n) {
    return f.Open(file, DayTotalsRecord::kLength).Get<DayTotalsRecord>(n);
  };
  EXPECT_FLOAT_EQ(record("Y2026.DAT", 365).DaySales(), 101);
  EXPECT_FLOAT_EQ(record("Y2026.DAT", 365).DayTotal(), 111.1f);
  EXPECT_EQ(f.Open("Y2027.DAT", DayTotalsRecord::kLength).Count(), 366);
  EXPECT_EQ(record("Y2027.DAT", 1).DayStatus(), 0);
  EXPECT_FLOAT_EQ(record("Y2027.DAT", 1).DaySales(), 2);
  EXPECT_FLOAT_EQ(record("Y2027.DAT", 1).DayTax(), 0.2f);
  EXPECT_FLOAT_EQ(record("Y2027.DAT", 1).DayTotal(), 2.2f);
  EXPECT_EQ(record("Y2027.DAT", 2), DayTotalsRecord::Empty());
  // The next sale of the new day goes on from its record.
  close(3, 3, "01-01-2027");
  EXPECT_FLOAT_EQ(record("Y2027.DAT", 1).DaySales(), 5);
  EXPECT_FLOAT_EQ(day.sale, 5);
}

}  // namespace
}  // namespace shelfward
