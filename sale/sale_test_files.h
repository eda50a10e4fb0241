// Tests: a small installation in a temporary folder, with stock items, purchase lots and
// assembly components put in through the stock store, as stock maintenance would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "company/company_record.h"
#include "console/script_backend.h"
#include "customers/customer_test_files.h"
#include "forms/test_kit.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "ledger/settings.h"
#include "ledger/year_file.h"
#include "salesperson/salesperson_record.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"
#include "stock/stock_test_files.h"
#include "store/files.h"

namespace shelfward::testing {

inline Capacities SmallSaleCapacities() {
  return Capacities{
      .StockSlots = 37,
      .CustomerPrimeSlots = 120,
      .PurchaseSlots = 40,
      .LocationSlots = 10,
      .ComponentSlots = 30,
      .InvoiceSlots = 5,
      .SalespersonSlots = 9,
  };
}

// The shop of the tests and of the terminal test's fixture.
inline CompanyRecord SampleCompany() {
  CompanyRecord c = CompanyRecord::Empty();
  c.SetCompanyName("CORNER HARDWARE");
  c.SetCompanyStreet("12 MILL ROAD");
  c.SetCompanyCity("TROY");
  c.SetCompanyState("NY");
  c.SetCompanyZip("12180");
  c.SetCompanyPhone("(518) 555-0100");
  return c;
}

// Every file of a fresh installation of `caps` that the point of sale uses, byte for byte as
// setup makes them (setup's tests hold the two side by side): the stock and customer files,
// INVOICE.DAT, the settings of the sales with SALES.INI naming `year`, that year's sales file,
// COMPANY.DAT and SALESMAN.DAT. keepbook's own files are shell/shell_test_files.h's.
inline void WriteEmptySaleFiles(const DataDir& dir, const Capacities& caps, std::string_view year) {
  WriteEmptyStockFiles(dir, caps);
  WriteEmptyCustomerFiles(dir, caps);
  WriteEmptyRecords<InvoiceRecord>(dir, kInvoiceFileName, caps.InvoiceSlots);
  dir.ReplaceSettingLine(kInvoiceCounterFile, kInstalledInvoiceCounter);
  dir.ReplaceSettingLine(kTaxRateFile, kInstalledTaxRate);
  dir.ReplaceSettingLine(kSalesYearFile, year);
  CreateYearFile(dir, year);
  WriteEmptyRecords<CompanyRecord>(dir, kCompanyFileName, 1);
  WriteEmptyRecords<SalespersonRecord>(dir, kSalespersonFileName, caps.SalespersonSlots);
}

struct SaleFiles : TestInstallation {
  SaleFiles() : TestInstallation(SmallSaleCapacities(), "sale") {
    WriteEmptySaleFiles(inst.dir, inst.caps, "2026");
  }

  RecordFile Open(std::string_view name, std::size_t length) const {
    return inst.dir.OpenRecords(name, length);
  }
  StockRecord Item(std::int64_t slot) const {
    return Open(kStockFileName, StockRecord::kLength).Get<StockRecord>(slot);
  }
  PurchaseRecord Lot(std::int64_t n) const {
    return Open(kPurchaseFileName, PurchaseRecord::kLength).Get<PurchaseRecord>(n);
  }

  // A new item (one price, taxable unless told), returned by its slot.
  std::int64_t AddItem(std::string_view number, float price1 = 1.0f, float reorder = 0,
                       char taxable = 'Y') {
    StockRecord r = StockRecord::Empty();
    r.SetDescription("ITEM " + std::string(number));
    r.SetUnitCode('1');
    r.SetTaxable(taxable);
    r.SetPrice1(price1);
    r.SetBreakCount('0');
    r.SetReorderLevel(reorder);
    std::int64_t slot = 0;
    StockStore(inst).AddItem(number, r, slot);
    return slot;
  }
  // Lots (date number mmddyy, quantity) appended in this order.
  void AddLots(std::int64_t slot, const std::vector<std::pair<float, float>>& lots) {
    StockStore store(inst);
    const std::string number = TrimRight(store.ItemAt(slot).StockNumber());
    for (auto [date, quantity] : lots) store.AddLot(slot, number, date, quantity, 1.0f);
  }
  // Makes the item an assembly of (component slot, quantity required).
  void AddComponents(std::int64_t slot, const std::vector<std::pair<std::int64_t, float>>& parts) {
    StockStore store(inst);
    std::vector<NewPart> new_parts;
    for (auto [part, need] : parts)
      new_parts.push_back({TrimRight(store.ItemAt(part).StockNumber()), part, need});
    store.AddComponents(slot, new_parts);
  }
  // The quantities of the item's lots in chain order.
  std::vector<float> LotQuantities(std::int64_t slot) {
    StockStore store(inst);
    std::vector<float> q;
    for (const auto& lot : store.Lots(store.ItemAt(slot))) q.push_back(lot.data.PurchaseQuantity());
    return q;
  }

  ScriptBackend backend;
  Console con{backend};
};

}  // namespace shelfward::testing
