#include "sale/sale_close.h"

#include <gtest/gtest.h>

#include <iostream>

#include "console/fault_test_kit.h"
#include "console/script_backend.h"
#include "sale/invoice_file.h"
#include "sale/sale_test_files.h"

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
    StockStore store(con, inst);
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

}  // namespace
}  // namespace shelfward
