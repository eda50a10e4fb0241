// Tests: a small installation in a temporary folder, and helpers that put stock items, purchase
// lots and assembly components straight into its files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/files.h"
#include "console/temp_folder.h"
#include "setup/installation.h"
#include "stock/stock_records.h"

namespace shelfward::testing {

inline Capacities SmallSaleCapacities() {
  Capacities caps;
  caps.StockSlots = 37;
  caps.CustomerPrimeSlots = 120;
  caps.PurchaseSlots = 40;
  caps.LocationSlots = 10;
  caps.ComponentSlots = 30;
  caps.InvoiceSlots = 5;
  caps.SalespersonSlots = 9;
  return caps;
}

struct SaleFiles {
  SaleFiles() : inst{DataDir(folder.path()), SmallSaleCapacities()} {
    CreateInstallation(inst.dir, inst.caps, "2026");
  }

  RecordFile Open(std::string_view name, std::size_t length) const {
    return inst.dir.OpenRecords(name, length);
  }
  StockRecord Item(std::int64_t slot) const {
    return Open("STOCK.DAT", StockRecord::kLength).Get<StockRecord>(slot);
  }
  PurchaseRecord Lot(std::int64_t n) const {
    return Open("PURCHASE.DAT", PurchaseRecord::kLength).Get<PurchaseRecord>(n);
  }

  // An ordinary item at `slot` (its home slot when it is to be found by number), taxable, one
  // price, no lots yet.
  StockRecord PutItem(std::int64_t slot, std::string_view number, float price1 = 1.0f,
                      float reorder = 0) const {
    StockRecord r = StockRecord::Empty();
    r.SetStatus(0);
    r.SetStockNumber(number);
    r.SetDescription("ITEM " + std::string(number));
    r.SetUnitCode('1');
    r.SetTaxable('Y');
    r.SetPrice1(price1);
    r.SetBreakCount('0');
    r.SetReorderLevel(reorder);
    r.SetHomeSlot(static_cast<float>(slot));
    Open("STOCK.DAT", StockRecord::kLength).Put(slot, r);
    return r;
  }

  // Lots (date number mmddyy, quantity) chained in this order from record `first` on, owned by
  // the item at `slot`.
  void PutLots(std::int64_t slot, std::int64_t first,
               const std::vector<std::pair<float, float>>& lots) const {
    RecordFile purchases = Open("PURCHASE.DAT", PurchaseRecord::kLength);
    RecordFile stock = Open("STOCK.DAT", StockRecord::kLength);
    StockRecord item = stock.Get<StockRecord>(slot);
    const auto count = static_cast<std::int64_t>(lots.size());
    for (std::int64_t i = 0; i < count; ++i) {
      PurchaseRecord p = PurchaseRecord::Empty();
      p.SetStatus(0);
      p.SetStockNumber(TrimRight(item.StockNumber()));
      p.SetPurchaseDate(lots[static_cast<std::size_t>(i)].first);
      p.SetPurchaseQuantity(lots[static_cast<std::size_t>(i)].second);
      p.SetPurchasePrice(1.0f);
      p.SetStockSlot(static_cast<float>(slot));
      p.SetPrevFlag(i == 0 ? 254 : 0);
      p.SetPrevLink(i == 0 ? 0.0f : static_cast<float>(first + i - 1));
      p.SetNextFlag(i == count - 1 ? 254 : 0);
      p.SetNextLink(i == count - 1 ? 0.0f : static_cast<float>(first + i + 1));
      purchases.Put(first + i, p);
    }
    item.SetPurchaseFlag(0);
    item.SetPurchaseHead(static_cast<float>(first));
    stock.Put(slot, item);
  }

  // Makes the item at `slot` an assembly of (component slot, quantity required) chained from
  // record `first` of UNIT.DAT.
  void PutComponents(std::int64_t slot, std::int64_t first,
                     const std::vector<std::pair<std::int64_t, float>>& parts) const {
    RecordFile units = Open("UNIT.DAT", ComponentRecord::kLength);
    RecordFile stock = Open("STOCK.DAT", StockRecord::kLength);
    const auto count = static_cast<std::int64_t>(parts.size());
    for (std::int64_t i = 0; i < count; ++i) {
      const auto& [part, need] = parts[static_cast<std::size_t>(i)];
      ComponentRecord c = ComponentRecord::Empty();
      c.SetStatus(0);
      c.SetComponentNumber(TrimRight(stock.Get<StockRecord>(part).StockNumber()));
      c.SetComponentSlot(static_cast<float>(part));
      c.SetQuantityRequired(need);
      c.SetPrevFlag(i == 0 ? 254 : 0);
      c.SetPrevLink(i == 0 ? 0.0f : static_cast<float>(first + i - 1));
      c.SetNextFlag(i == count - 1 ? 254 : 0);
      c.SetNextLink(i == count - 1 ? 0.0f : static_cast<float>(first + i + 1));
      units.Put(first + i, c);
    }
    StockRecord item = stock.Get<StockRecord>(slot);
    item.SetAssemblyFlag(0);
    item.SetComponentHead(static_cast<float>(first));
    stock.Put(slot, item);
  }

  TempFolder folder{"sale"};
  Installation inst;
};

}  // namespace shelfward::testing
