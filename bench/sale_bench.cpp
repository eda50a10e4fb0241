// The close of a 5-line and of a 30-line sale in a shop of the default size, beside the same
// changes made by hand: the sale's own record writes, each file flushed once, the counter's
// settings file replaced as a settings file is.
#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "bench/shop.h"
#include "bench/table.h"
#include "console/script_backend.h"
#include "ledger/invoice_file.h"
#include "sale/sale_close.h"
#include "stock/stock_store.h"

namespace shelfward::bench {
namespace {

// 30 items of two lots each; a sale of the first `lines` of them, one piece each.
struct SaleCase {
  Shop shop{"bench-sale"};
  std::vector<std::int64_t> items;
  std::optional<Snapshot> before;
  std::map<int, Snapshot> after;  // the files as each sale size's close leaves them

  SaleCase() {
    ScriptBackend backend;
    Console con(backend);
    StockStore store(shop.inst());
    for (int i = 0; i < 30; ++i) {
      StockRecord r = StockRecord::Empty();
      r.SetDescription("BENCH ITEM " + std::to_string(i));
      r.SetUnitCode('1');
      r.SetTaxable('Y');
      r.SetPrice1(2.5f);
      r.SetBreakCount('0');
      const std::string number = "ITEM" + std::to_string(i);
      std::int64_t slot = 0;
      store.AddItem(number, r, slot);
      store.AddLot(slot, number, 10126, 3, 1.0f);
      store.AddLot(slot, number, 20126, 10, 1.2f);
      items.push_back(slot);
    }
    before.emplace(shop.inst().dir, AllFileNames(shop.inst().dir));
  }

  Sale MakeSale(int lines) const {
    Sale sale;
    sale.customer.first_name = "CASH CUSTOMER";
    for (int i = 0; i < lines; ++i) {
      SaleLine l;
      l.item_slot = items[static_cast<std::size_t>(i)];
      l.quantity = 4;  // more than the first lot holds: two lots change
      l.unit_price = 2.5f;
      l.line_total = 10;
      sale.lines.push_back(l);
    }
    sale.invoice_number = 1;
    CountTotals(sale);
    return sale;
  }

  void Close(int lines) const {
    ScriptBackend backend;
    Console con(backend);
    StockStore store(shop.inst());
    RecordFile invoices = shop.inst().dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
    DayTotals day{0, 0, 0};
    CloseSale(shop.inst(), store, invoices, MakeSale(lines), "12-21-2026", day);
  }
};

SaleCase& Case() {
  static SaleCase c;
  return c;
}

// The bytes that differ between two versions of a file, as (offset, length) spans; spans closer
// than a record or so are one.
std::vector<std::pair<std::size_t, std::size_t>> Changed(const std::string& a,
                                                         const std::string& b) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i < a.size() && a[i] == b[i]) continue;
    if (!spans.empty() && i - (spans.back().first + spans.back().second) < 32)
      spans.back().second = i + 1 - spans.back().first;
    else
      spans.emplace_back(i, 1);
  }
  return spans;
}

// The close's changes made by hand: every changed span of a record file written in place and
// the file flushed once; a file whose size changed (the counter's settings file) written to a
// new file, flushed and renamed over the old one, and the folder flushed.
void ByHand(benchmark::State& state, int lines) {
  SaleCase& c = Case();
  const DataDir& dir = c.shop.inst().dir;
  if (c.after.count(lines) == 0) {
    c.before->Restore();
    c.Close(lines);
    c.after.emplace(lines, Snapshot(dir, AllFileNames(dir)));
  }
  const Snapshot& after = c.after.at(lines);
  struct Change {
    std::string name;
    bool whole;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
  };
  std::vector<Change> changes;
  for (const std::string& name : AllFileNames(dir)) {
    const std::string& old_bytes = c.before->Bytes(name);
    const std::string& new_bytes = after.Bytes(name);
    if (old_bytes == new_bytes) continue;
    changes.push_back({name, old_bytes.size() != new_bytes.size(), Changed(old_bytes, new_bytes)});
  }
  for (auto _ : state) {
    state.PauseTiming();
    c.before->Restore();
    state.ResumeTiming();
    for (const Change& ch : changes) {
      const std::string& bytes = after.Bytes(ch.name);
      if (ch.whole) {
        dir.ReplaceWhole(ch.name, bytes);
        continue;
      }
      FileStorage file(dir.PathOf(ch.name), false);
      for (auto [at, length] : ch.spans)
        file.WriteAt(at,
                     ConstBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, length));
      file.Sync();
    }
  }
  c.before->Restore();
}

void Ours(benchmark::State& state, int lines) {
  SaleCase& c = Case();
  for (auto _ : state) {
    state.PauseTiming();
    c.before->Restore();
    state.ResumeTiming();
    c.Close(lines);
  }
  if (c.after.count(lines) != 0) {
    for (const std::string& name : AllFileNames(c.shop.inst().dir))
      if (FileBytes(c.shop.inst().dir, name) != c.after.at(lines).Bytes(name)) {
        state.SkipWithError(("the close left " + name + " other than before").c_str());
        break;
      }
  }
  c.before->Restore();
}

}  // namespace

void RegisterSaleRows() {
  for (int lines : {5, 30}) {
    const std::string name = "sale/" + std::to_string(lines);
    // A fixed count: each iteration first puts every file of the shop back as it was.
    Measure(name + "/by-hand", [lines](benchmark::State& state) { ByHand(state, lines); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    Measure(name + "/ours", [lines](benchmark::State& state) { Ours(state, lines); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    AddRow("close a " + std::to_string(lines) + "-line sale", name + "/ours", name + "/by-hand",
           "its writes by hand, one flush per file", WithinTimes(2));
  }
}

}  // namespace shelfward::bench
