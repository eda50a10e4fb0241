// RebuildStockIndex on a shop's stock file beside the literal in-file exchange sort it replaces.
#include <random>
#include <string>
#include <vector>

#include "bench/shop.h"
#include "bench/table.h"
#include "console/script_backend.h"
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

constexpr int kItems = 3600;           // 90 % of the default 4000 slots
constexpr int kReferenceItems = 400;  // the quadratic reference, scaled by (3600 / 400)^2

StockCase& Full() {
  static StockCase c(kItems);
  return c;
}
StockCase& Small() {
  static StockCase c(kReferenceItems);
  return c;
}

}  // namespace

void RegisterStockRows() {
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
}

}  // namespace shelfward::bench
