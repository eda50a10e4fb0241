// RebuildStockIndex on a shop's stock file beside the literal in-file exchange sort it replaces.
#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/shop.h"
#include "bench/stock_shop.h"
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
  // Optional because the snapshot can be taken only once the constructor has added the items. It
  // covers STOCK.INX alone, which is enough for the rebuild rows: they read the stock file and
  // rewrite the index.
  std::optional<Snapshot> before;

  explicit StockCase(int items) : shop("bench-stock") {
    ScriptBackend backend;
    Console con(backend);
    StockStore store(shop.inst());
    // Seeding with the item count makes a shop of a given size come out the same on each run, so
    // times and index bytes can be compared between runs.
    std::mt19937 rng(static_cast<unsigned>(items));
    const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
    // The header has no increment: a number that the store already finds is drawn again without
    // counting, so repeated draws do not shrink the shop.
    for (int added = 0; added < items;) {
      std::string number;
      // rng() % 8 gives 0 to 7, so a number has 2 to 9 characters.
      const int length = 2 + static_cast<int>(rng() % 8);
      for (int k = 0; k < length; ++k) number += chars[rng() % chars.size()];
      if (store.FindItem(number)) continue;
      std::int64_t slot = 0;
      store.AddItem(number, testing::ItemData("BENCH ITEM"), slot);
      ++added;
    }
    // Must follow the last add: Restore() then brings back the index in the order of the adds.
    // Without it, a second iteration would sort an index that is already sorted.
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

// Built on the first call. The measurement bodies make that call ahead of their timed loops, so
// the thousands of adds are not timed, and registering the rows builds no shop.
StockCase& Full() {
  static StockCase c(kItems);
  return c;
}
StockCase& Small() {
  static StockCase c(kReferenceItems);
  return c;
}

}  // namespace

void RebuildFloor(const Installation& inst) {
  constexpr std::uint8_t kFree = 254, kUsed = 0;
  RecordFile stock = inst.dir.OpenRecords(kStockFileName, StockRecord::kLength);
  RecordFile index = inst.dir.OpenRecords(kStockIndexFileName, StockIndexEntry::kLength);
  const std::int64_t slots = inst.caps.StockSlots;
  // The buffer spans the whole capacity, free slots included, so that a single ReadRange from
  // record 1 fetches them together.
  std::vector<std::uint8_t> items(static_cast<std::size_t>(slots) * StockRecord::kLength);
  stock.ReadRange(1, items);
  std::vector<std::pair<std::string, std::int64_t>> entries;
  for (std::int64_t s = 1; s <= slots; ++s) {
    // Slots count from 1 and bytes from 0: slot 1 starts at byte 0, slot 3 at 2 * kLength.
    const ConstBytes r = ConstBytes(items).subspan(
        static_cast<std::size_t>(s - 1) * StockRecord::kLength, StockRecord::kLength);
    if (r[StockRecord::kStatus] == kFree) continue;
    entries.emplace_back(
        StockIndexKey(GetText(r, StockRecord::kStockNumber, StockRecord::kStockNumberWidth)), s);
  }
  // Entries were gathered in ascending slot order, and the stable sort keeps that order among
  // equal keys. An unstable sort could leave different bytes from run to run.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Bounded by the records the index file already has and by the slots, so the write never
  // lengthens the file.
  const std::int64_t count = std::min<std::int64_t>(index.Count(), slots);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(count) * StockIndexEntry::kLength);
  for (std::int64_t n = 1; n <= count; ++n) {
    // Records past the last item are written as empty ones, which clears stale entries. With 3600
    // items and a count of 4000, records 1 to 3600 are used and 3601 to 4000 are empty.
    StockIndexEntry e = StockIndexEntry::Empty();
    if (n <= static_cast<std::int64_t>(entries.size())) {
      e.SetStatus(kUsed);
      e.SetKey(entries[static_cast<std::size_t>(n - 1)].first);
      // The index keeps the slot as a float, which is exact for whole numbers up to 2^24
      // (16,777,216).
      e.SetSlot(static_cast<float>(entries[static_cast<std::size_t>(n - 1)].second));
    }
    std::copy(e.bytes.begin(), e.bytes.end(),
              image.begin() + (n - 1) * static_cast<std::ptrdiff_t>(StockIndexEntry::kLength));
  }
  index.WriteRange(1, image);
}

const Shop& FullStockShop() { return Full().shop; }

namespace {

// Every file of the full stock shop, put back between the iterations of the item operations.
Snapshot& AllStockFiles() {
  // Taken once, on the first call; later restores return the files to their state at that moment.
  // Full() runs first and builds the shop if no measurement has yet.
  static Snapshot s(Full().shop.inst().dir, AllFileNames(Full().shop.inst().dir));
  return s;
}

// One item operation on the full stock shop in each iteration, the files put back first.
template <class Op>
void OnFullStock(benchmark::State& state, Op op) {
  StockCase& c = Full();
  Snapshot& files = AllStockFiles();
  for (auto _ : state) {
    // Restoring the files and building a new store stay off the clock, so the time is that of `op`
    // alone. The store is made after the restore and carries nothing over from the previous
    // iteration.
    state.PauseTiming();
    files.Restore();
    ScriptBackend backend;
    Console con(backend);
    StockStore store(c.shop.inst());
    state.ResumeTiming();
    op(store);
  }
  // The loop restores before an operation, not after it, so the last one has to be undone here for
  // the measurements that follow.
  files.Restore();
}

// The floor of an item operation: STOCK.INX read whole once.
void ReadStockIndexWhole(benchmark::State& state) {
  const StockCase& c = Full();
  // Declared outside the loop so that later iterations reuse the memory. Opening the file and
  // asking for its count are timed along with the read.
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    RecordFile index = c.Index();
    bytes.resize(static_cast<std::size_t>(index.Count()) * StockIndexEntry::kLength);
    index.ReadRange(1, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// A stored item in the middle of the index.
std::int64_t MiddleItem() {
  // Looked up once and kept, so the change and delete rows work on the same slot. The list must
  // not be empty; with 3600 slots in it, element 1800 is taken.
  static const std::int64_t middle = [] {
    ScriptBackend backend;
    Console con(backend);
    const std::vector<std::int64_t> slots = StockStore(Full().shop.inst()).IndexedSlots();
    return slots[slots.size() / 2];
  }();
  return middle;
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
              RebuildFloor(c.shop.inst());
            }
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  Measure("stockindex/exchange-400",
          [](benchmark::State& state) {
            StockCase& c = Small();
            for (auto _ : state) {
              // The files are restored and opened off the clock; just the exchange sort is timed.
              // A single iteration is enough for a quadratic sort.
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
              // The expected bytes come from the exchange sort on the same unsorted index at full
              // size. This runs before the timed loop, so its cost does not enter our time.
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
              StockStore store(c.shop.inst());
              state.ResumeTiming();
              store.RebuildStockIndex();
            }
            // Checks what the last iteration left. The loop starts from the same restored index
            // each time, so one comparison stands for the others.
            if (FileBytes(c.shop.inst().dir, kStockIndexFileName) != reference)
              state.SkipWithError("the rebuilt index differs from the exchange sort's bytes");
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);

  // 3600 / 400 is 9, squared 81: a reference run of 0.5 s on 400 items enters the table as 40.5 s.
  const double scale = (static_cast<double>(kItems) / kReferenceItems) *
                       (static_cast<double>(kItems) / kReferenceItems);
  AddRow("RebuildStockIndex, 3600 items of 4000 slots", "stockindex/ours",
         "stockindex/exchange-400", "in-file exchange sort", FasterBy(100), scale,
         "400 items, times (3600/400)^2");
  AddRow("RebuildStockIndex, 3600 items of 4000 slots", "stockindex/ours", "stockindex/floor",
         "one read, stable sort, one write", WithinTimes(3));

  auto median = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  };
  // The writing rows restore the shop between iterations (untimed, but far slower than the
  // operation): a fixed number of iterations keeps their run short.
  auto writes = [&median](benchmark::internal::Benchmark* b) { median(b->Iterations(300)); };
  // Reads without changing the files, so nothing is restored and the library may choose the number
  // of iterations.
  median(Measure("stockitem/index-whole", ReadStockIndexWhole));
  writes(Measure("stockitem/add", [](benchmark::State& state) {
    OnFullStock(state, [](StockStore& store) {
      std::int64_t slot = 0;
      // The same number is added in each iteration, which works because the restore has just taken
      // it out again. Throwing keeps a refused add from being timed as a fast one.
      if (store.AddItem("NEWITEM-1", testing::ItemData("NEW ITEM"), slot) != StoreResult::Done)
        throw std::runtime_error("the new item could not be added");
    });
  }));
  writes(Measure("stockitem/change", [](benchmark::State& state) {
    // Found before OnFullStock starts its loop, so the lookup is not part of the measured time.
    const std::int64_t slot = MiddleItem();
    OnFullStock(state, [slot](StockStore& store) {
      store.ChangeItem(slot, testing::ItemData("CHANGED ITEM", 2.0f), false);
    });
  }));
  writes(Measure("stockitem/delete", [](benchmark::State& state) {
    const std::int64_t slot = MiddleItem();
    OnFullStock(state, [slot](StockStore& store) { store.DeleteItem(slot); });
  }));
  // The names put together here must match those registered above, or the reporter leaves the row
  // out. The target is an absolute 1 ms; the whole read gives the ratio but has no say in the
  // verdict.
  for (const char* op : {"add", "change", "delete"})
    AddRow(std::string(op) + " a stock item, 3600 items of 4000 slots",
           std::string("stockitem/") + op, "stockitem/index-whole", "STOCK.INX read whole",
           AtMost(1e-3));
}

}  // namespace shelfward::bench
