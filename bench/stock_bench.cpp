// RebuildStockIndex on a shop's stock file beside the literal in-file exchange sort it replaces.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/shop.h"
#include "bench/table.h"
#include "console/script_backend.h"
#include "stock/stock_number.h"
#include "stock/stock_store.h"
#include "stock/stock_test_files.h"

namespace shelfward::bench {
namespace {

// A shop whose stock file holds `items` random items, entered in a random order, with STOCK.INX
// as the adds left it (unsorted).
struct StockCase {
  Shop shop;
  std::optional<Snapshot> before;

  explicit StockCase(int items) : shop("bench-stock") {
    ScriptBackend backend;
    Console con(backend);
    StockStore store(con, shop.inst());
    std::mt19937 rng(static_cast<unsigned>(items));
    const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
    for (int added = 0; added < items;) {
      std::string number;
      const int length = 2 + static_cast<int>(rng() % 8);
      for (int k = 0; k < length; ++k) number += chars[rng() % chars.size()];
      if (store.FindItem(number)) continue;
      std::int64_t slot = 0;
      store.AddItem(number, testing::ItemData("BENCH ITEM"), slot);
      ++added;
    }
    before.emplace(shop.inst().dir, std::vector<std::string>{std::string(kStockIndexFileName)});
  }
  RecordFile Index() const {
    return shop.inst().dir.OpenRecords(kStockIndexFileName, StockIndexEntry::kLength);
  }
  RecordFile Stock() const {
    return shop.inst().dir.OpenRecords(kStockFileName, StockRecord::kLength);
  }
};

constexpr int kItems = 3600;          // 90 % of the default 4000 slots
constexpr int kReferenceItems = 400;  // the quadratic reference, scaled by (3600 / 400)^2

StockCase& Full() {
  static StockCase c(kItems);
  return c;
}
StockCase& Small() {
  static StockCase c(kReferenceItems);
  return c;
}

// What no rebuild can beat: STOCK.DAT in one read, a stable sort in memory, the whole index in
// one write.
void RebuildFloor(const StockCase& c) {
  constexpr std::uint8_t kFree = 254, kUsed = 0;
  RecordFile stock = c.Stock();
  RecordFile index = c.Index();
  const std::int64_t slots = c.shop.inst().caps.StockSlots;
  std::vector<std::uint8_t> items(static_cast<std::size_t>(slots) * StockRecord::kLength);
  stock.ReadRange(1, items);
  std::vector<std::pair<std::string, std::int64_t>> entries;
  for (std::int64_t s = 1; s <= slots; ++s) {
    const ConstBytes r = ConstBytes(items).subspan(
        static_cast<std::size_t>(s - 1) * StockRecord::kLength, StockRecord::kLength);
    if (r[StockRecord::kStatus] == kFree) continue;
    entries.emplace_back(
        StockIndexKey(GetText(r, StockRecord::kStockNumber, StockRecord::kStockNumberWidth)), s);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::int64_t count = std::min<std::int64_t>(index.Count(), slots);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(count) * StockIndexEntry::kLength);
  for (std::int64_t n = 1; n <= count; ++n) {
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
  Measure("stockindex/floor",
          [](benchmark::State& state) {
            StockCase& c = Full();
            for (auto _ : state) {
              state.PauseTiming();
              c.before->Restore();
              state.ResumeTiming();
              RebuildFloor(c);
            }
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  Measure("stockindex/exchange-400",
          [](benchmark::State& state) {
            StockCase& c = Small();
            for (auto _ : state) {
              state.PauseTiming();
              c.before->Restore();
              RecordFile stock = c.Stock();
              RecordFile index = c.Index();
              state.ResumeTiming();
              testing::ExchangeRebuildStockIndex(stock, index, c.shop.inst().caps.StockSlots);
            }
          })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  Measure("stockindex/ours",
          [](benchmark::State& state) {
            StockCase& c = Full();
            std::string reference;
            {
              c.before->Restore();
              RecordFile stock = c.Stock();
              RecordFile index = c.Index();
              testing::ExchangeRebuildStockIndex(stock, index, c.shop.inst().caps.StockSlots);
              reference = FileBytes(c.shop.inst().dir, kStockIndexFileName);
            }
            for (auto _ : state) {
              state.PauseTiming();
              c.before->Restore();
              ScriptBackend backend;
              Console con(backend);
              StockStore store(con, c.shop.inst());
              state.ResumeTiming();
              store.RebuildStockIndex();
            }
            if (FileBytes(c.shop.inst().dir, kStockIndexFileName) != reference)
              state.SkipWithError("the rebuilt index differs from the exchange sort's bytes");
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);

  const double scale = (static_cast<double>(kItems) / kReferenceItems) *
                       (static_cast<double>(kItems) / kReferenceItems);
  AddRow("RebuildStockIndex, 3600 items of 4000 slots", "stockindex/ours",
         "stockindex/exchange-400", "in-file exchange sort", FasterBy(100), scale,
         "400 items, times (3600/400)^2");
  AddRow("RebuildStockIndex, 3600 items of 4000 slots", "stockindex/ours", "stockindex/floor",
         "one read, stable sort, one write", WithinTimes(3));
}

}  // namespace shelfward::bench
