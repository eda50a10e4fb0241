// The stock side at capacity: RebuildStockIndex with every one of the StockSlots slots in use,
// beside the bulk floor.
#include <algorithm>
#include <optional>

#include "bench/shop.h"
#include "bench/table.h"
#include "console/script_backend.h"
#include "stock/stock_number.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"

namespace shelfward::bench {
namespace {

constexpr std::uint8_t kFree = 254, kUsed = 0;

// STOCK.DAT with every slot holding an item (random stock numbers), STOCK.INX as setup left it.
struct StockCase {
  Shop shop{"bench-stock"};
  std::optional<Snapshot> index;
  std::string rebuilt;  // STOCK.INX as the floor leaves it

  StockCase() {
    std::mt19937 rng(4000);
    RecordFile stock = shop.inst().dir.OpenRecords(kStockFileName, StockRecord::kLength);
    for (std::int64_t s = 1; s <= shop.inst().caps.StockSlots; ++s) {
      StockRecord r = stock.Get<StockRecord>(s);
      r.SetStatus(kUsed);
      r.SetStockNumber(RandomLetters(rng, 3) + std::to_string(rng() % 100000));
      stock.Put(s, r);
    }
    stock.Sync();
    index.emplace(shop.inst().dir, std::vector<std::string>{"STOCK.INX"});
  }
};

StockCase& Stock() {
  static StockCase c;
  return c;
}

// What no rebuild can beat: STOCK.DAT in one read, a stable sort, the index in one write.
void RebuildFloor(const Installation& inst) {
  RecordFile stock = inst.dir.OpenRecords(kStockFileName, StockRecord::kLength);
  RecordFile index = inst.dir.OpenRecords("STOCK.INX", StockIndexEntry::kLength);
  const std::int64_t slots = inst.caps.StockSlots;
  std::vector<std::uint8_t> items(static_cast<std::size_t>(slots) * StockRecord::kLength);
  stock.ReadRange(1, items);
  std::vector<std::pair<std::string, std::int64_t>> entries;
  for (std::int64_t s = 1; s <= slots; ++s) {
    const std::uint8_t* r = &items[static_cast<std::size_t>(s - 1) * StockRecord::kLength];
    if (r[StockRecord::kStatus] == kFree) continue;
    entries.emplace_back(
        StockIndexKey(GetText(ConstBytes(r, StockRecord::kLength), StockRecord::kStockNumber,
                              StockRecord::kStockNumberWidth)),
        s);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint8_t> image(static_cast<std::size_t>(index.Count()) *
                                  StockIndexEntry::kLength);
  for (std::int64_t n = 1; n <= index.Count(); ++n) {
    StockIndexEntry e = StockIndexEntry::Empty();
    if (n <= static_cast<std::int64_t>(entries.size())) {
      e.SetStatus(kUsed);
      e.SetKey(entries[static_cast<std::size_t>(n - 1)].first);
      e.SetSlot(static_cast<float>(entries[static_cast<std::size_t>(n - 1)].second));
    }
    std::copy(e.bytes.begin(), e.bytes.end(),
              image.begin() + (n - 1) * static_cast<std::ptrdiff_t>(StockIndexEntry::kLength));
  }
  index.WriteRange(1, image);
}

}  // namespace

void RegisterStockRows() {
  Measure("stock-index/floor",
          [](benchmark::State& state) {
            StockCase& c = Stock();
            for (auto _ : state) {
              state.PauseTiming();
              c.index->Restore();
              state.ResumeTiming();
              RebuildFloor(c.shop.inst());
            }
            c.rebuilt = FileBytes(c.shop.inst().dir, "STOCK.INX");
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  Measure("stock-index/ours",
          [](benchmark::State& state) {
            StockCase& c = Stock();
            for (auto _ : state) {
              state.PauseTiming();
              c.index->Restore();
              ScriptBackend backend;
              Console con(backend);
              StockStore store(con, c.shop.inst());
              state.ResumeTiming();
              store.RebuildStockIndex();
            }
            if (!c.rebuilt.empty() && FileBytes(c.shop.inst().dir, "STOCK.INX") != c.rebuilt)
              state.SkipWithError("the rebuilt index differs from the floor's bytes");
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  AddRow("RebuildStockIndex, 4000 items", "stock-index/ours", "stock-index/floor",
         "one read, stable sort, one write", WithinTimes(3));
}

}  // namespace shelfward::bench
