// Tests: a fresh installation's stock files in a temporary folder (STOCK.DAT, STOCK.INX,
// PURCHASE.DAT, LOCATE.DAT and UNIT.DAT, every record its empty image) with small capacities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/test_kit.h"
#include "stock/stock_number.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"
#include "store/files.h"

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

// The stock files of a fresh installation of `caps`, byte for byte as setup makes them: every
// record its empty image.
inline void WriteEmptyStockFiles(const DataDir& dir, const Capacities& caps) {
  WriteEmptyRecords<StockRecord>(dir, kStockFileName, caps.StockSlots);
  WriteEmptyRecords<StockIndexEntry>(dir, kStockIndexFileName, caps.StockSlots);
  WriteEmptyRecords<PurchaseRecord>(dir, kPurchaseFileName, caps.PurchaseSlots);
  WriteEmptyRecords<LocationRecord>(dir, kLocationFileName, caps.LocationSlots);
  WriteEmptyRecords<ComponentRecord>(dir, kComponentFileName, caps.ComponentSlots);
}

// A temporary data folder holding fresh stock files; removed at the end of the test.
struct StockFiles : TestInstallation {
  explicit StockFiles(Capacities c = SmallStockCapacities()) : TestInstallation(c, "stock") {
    WriteEmptyStockFiles(inst.dir, c);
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

// The index rebuild as the in-file exchange sort does it, record by record (one entry written
// per used slot, then passes of neighbour comparisons over the file, two entries read for each
// and both written back on a swap, then the rest cleared): the reference the rebuild must match
// byte for byte, in the tests and the benchmarks.
inline void ExchangeRebuildStockIndex(RecordFile& stock, RecordFile& index, int slots) {
  std::int64_t n = 0;
  for (std::int64_t s = 1; s <= slots; ++s) {
    const StockRecord r = stock.Get<StockRecord>(s);
    if (r.Status() == 254) continue;
    StockIndexEntry e = StockIndexEntry::Empty();
    e.SetStatus(0);
    e.SetKey(StockIndexKey(r.StockNumber()));
    e.SetSlot(static_cast<float>(s));
    index.Put(++n, e);
  }
  if (n == 0) return;
  for (std::int64_t pass = 0; pass < n; ++pass) {
    bool swapped = false;
    for (std::int64_t j = 1; j <= n - 1; ++j) {
      const StockIndexEntry a = index.Get<StockIndexEntry>(j);
      const StockIndexEntry b = index.Get<StockIndexEntry>(j + 1);
      if (a.Key() > b.Key()) {
        index.Put(j, b);
        index.Put(j + 1, a);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  for (std::int64_t k = n + 1; k <= slots; ++k) index.Put(k, StockIndexEntry::Empty());
}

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

// The same, marked as an assembly (its components added after it is stored).
inline StockRecord AssemblyData(std::string_view description) {
  StockRecord r = ItemData(description);
  r.SetAssemblyFlag(0);
  return r;
}

}  // namespace shelfward::testing
