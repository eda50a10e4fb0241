// Tests: a fresh installation's stock files in a temporary folder (STOCK.DAT, STOCK.INX,
// PURCHASE.DAT, LOCATE.DAT and UNIT.DAT, every record its empty image) with small capacities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/files.h"
#include "console/test_kit.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"

namespace shelfward::testing {

template <class R>
void WriteEmptyRecords(const DataDir& dir, std::string_view name, int count) {
  const R empty = R::Empty();
  std::string whole;
  for (int n = 0; n < count; ++n)
    whole.append(reinterpret_cast<const char*>(empty.bytes.data()), empty.kLength);
  dir.ReplaceWhole(name, whole);
}

inline Capacities SmallStockCapacities() {
  Capacities caps;
  caps.StockSlots = 7;
  caps.PurchaseSlots = 12;
  caps.LocationSlots = 40;
  caps.ComponentSlots = 40;
  return caps;
}

// A temporary data folder holding fresh stock files; removed at the end of the test.
struct StockFiles : TestInstallation {
  explicit StockFiles(Capacities c = SmallStockCapacities()) : TestInstallation(c, "stock") {
    WriteEmptyRecords<StockRecord>(inst.dir, kStockFileName, c.StockSlots);
    WriteEmptyRecords<StockIndexEntry>(inst.dir, kStockIndexFileName, c.StockSlots);
    WriteEmptyRecords<PurchaseRecord>(inst.dir, kPurchaseFileName, c.PurchaseSlots);
    WriteEmptyRecords<LocationRecord>(inst.dir, kLocationFileName, c.LocationSlots);
    WriteEmptyRecords<ComponentRecord>(inst.dir, kComponentFileName, c.ComponentSlots);
  }

  template <class R>
  R Get(std::string_view name, std::int64_t n) const {
    return inst.dir.OpenRecords(name, R::kLength).template Get<R>(n);
  }
  StockRecord Item(std::int64_t slot) const { return Get<StockRecord>(kStockFileName, slot); }
  PurchaseRecord LotAt(std::int64_t n) const { return Get<PurchaseRecord>(kPurchaseFileName, n); }
  LocationRecord PlaceAt(std::int64_t n) const { return Get<LocationRecord>(kLocationFileName, n); }
  ComponentRecord PartAt(std::int64_t n) const {
    return Get<ComponentRecord>(kComponentFileName, n);
  }
  StockIndexEntry EntryAt(std::int64_t n) const {
    return Get<StockIndexEntry>(kStockIndexFileName, n);
  }
  // Every stock file's bytes, to show that an operation changed nothing.
  std::string AllBytes() const {
    std::string all;
    for (std::string_view name : {kStockFileName, kStockIndexFileName, kPurchaseFileName,
                                  kLocationFileName, kComponentFileName})
      all += folder.Read(name);
    return all;
  }
  // Records of a file whose Status is 0.
  int UsedRecords(std::string_view name, std::size_t length) const {
    const std::string bytes = folder.Read(name);
    int used = 0;
    for (std::size_t off = 0; off + length <= bytes.size(); off += length)
      if (bytes[off] == 0) ++used;
    return used;
  }
};

// A plain item with one price, as the entry form would leave it.
inline StockRecord ItemData(std::string_view description, float price = 1.0f) {
  StockRecord r = StockRecord::Empty();
  r.SetDescription(description);
  r.SetPrice1(price);
  r.SetBreakCount('0');
  r.SetUnitCode('1');
  r.SetTaxable('Y');
  return r;
}

}  // namespace shelfward::testing
