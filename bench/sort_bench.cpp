// SortIndex at capacity (the name index with 2002 entries in the order the customers were
// entered) beside the literal in-file exchange sort and beside the bulk floor.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "bench/index_sorts.h"
#include "bench/shop.h"
#include "bench/table.h"
#include "console/console.h"
#include "console/script_backend.h"
#include "customers/customer_index.h"
#include "customers/customer_list.h"
#include "values/numbers.h"

namespace shelfward::bench {
namespace {

constexpr CustomerIndexKind kName = CustomerIndexKind::Name;

// The name index of 2002 customers, unsorted, and what a sort must leave.
struct SortCase {
  Shop shop{"bench-sort"};
  std::string file = std::string(IndexInfo(kName).file_name);
  std::optional<Snapshot> unsorted;
  std::string sorted;           // the floor's bytes
  std::string exchange_row;     // row 20 after the exchange sort, once it has run
  std::string exchange_sorted;  // the exchange sort's bytes

  SortCase() {
    std::mt19937 rng(2026);
    shop.AddRandomCustomers(rng, shop.inst().caps.CustomerPrimeSlots - 1, 0);
    unsorted.emplace(shop.inst().dir, std::vector<std::string>{file});
    RecordFile index = OpenCustomerIndex(shop.inst().dir, kName);
    BulkFloor(index, kName);
    sorted = FileBytes(shop.inst().dir, file);
    unsorted->Restore();
  }
  RecordFile Index() const { return OpenCustomerIndex(shop.inst().dir, kName); }
};

SortCase& Case() {
  static SortCase c;
  return c;
}

// Runs `sort` on the unsorted index in every iteration; the console it gets is fresh each time.
template <class Sort>
std::string Iterate(benchmark::State& state, Sort sort) {
  SortCase& c = Case();
  std::string row;
  for (auto _ : state) {
    state.PauseTiming();
    c.unsorted->Restore();
    RecordFile index = c.Index();
    ScriptBackend backend;
    Console con(backend);
    state.ResumeTiming();
    sort(con, index);
    state.PauseTiming();
    row = con.screen().RowText(20);
    state.ResumeTiming();
  }
  return row;
}

}  // namespace

void RegisterSortRows() {
  Measure("sort/exchange",
          [](benchmark::State& state) {
            SortCase& c = Case();
            c.exchange_row = Iterate(
                state, [](Console& con, RecordFile& index) { ExchangeSort(con, index, kName); });
            c.exchange_sorted = FileBytes(c.shop.inst().dir, c.file);
            if (c.exchange_sorted != c.sorted)
              state.SkipWithError("the exchange sort and the floor disagree");
          })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  Measure("sort/floor",
          [](benchmark::State& state) {
            Iterate(state, [](Console&, RecordFile& index) { BulkFloor(index, kName); });
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  Measure("sort/ours",
          [](benchmark::State& state) {
            SortCase& c = Case();
            const std::string row = Iterate(state, [](Console& con, RecordFile& index) {
              ShowSortPass(con, SortIndex(index, kName));
            });
            if (FileBytes(c.shop.inst().dir, c.file) != c.sorted)
              state.SkipWithError("the sorted index differs from the reference's bytes");
            else if (!c.exchange_row.empty() && row != c.exchange_row)
              state.SkipWithError(("progress line \"" + TrimRight(row) +
                                   "\" differs from the exchange sort's \"" +
                                   TrimRight(c.exchange_row) + "\"")
                                      .c_str());
          })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);

  AddRow("SortIndex, name index of 2002 entries", "sort/ours", "sort/exchange",
         "in-file exchange sort", FasterBy(10000));
  AddRow("SortIndex, name index of 2002 entries", "sort/ours", "sort/floor",
         "one read, stable sort, one write", WithinTimes(3));
}

}  // namespace shelfward::bench
