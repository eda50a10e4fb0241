// The first page of every stock list at capacity: the inventory list by record number and by
// stock number, the reorder list and the inventory summary of all items and of one location, on
// the bench's full stock shop with purchase lots and locations added.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/first_page.h"
#include "bench/stock_shop.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"

namespace shelfward::bench {
namespace {

constexpr int kLotsPerItem = 5;       // 18,000 of the 20,000 purchase records
constexpr int kLocationsPerItem = 2;  // 7,200 of the 8,000 location records
constexpr int kBins = 40;             // location texts "BIN 01" .. "BIN 40"

// Reads a whole file at once and cuts it into records, so element i is record i + 1 of the file. R
// has to offer kLength and a bytes member of at least that length.
template <class R>
std::vector<R> ReadRecords(const DataDir& dir, std::string_view name) {
  const RecordFile file = dir.OpenRecordsToRead(name, R::kLength);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Count()) * R::kLength);
  file.ReadRange(1, bytes);
  std::vector<R> out(static_cast<std::size_t>(file.Count()));
  for (std::size_t i = 0; i < out.size(); ++i)
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * R::kLength), R::kLength,
                out[i].bytes.begin());
  return out;
}

// The file is replaced as a whole, so the number of elements sets its new length. Callers pass
// vectors that include the empty records up to capacity.
template <class R>
void WriteRecords(const DataDir& dir, std::string_view name, const std::vector<R>& records) {
  std::string whole;
  whole.reserve(records.size() * R::kLength);
  for (const R& r : records)
    whole.append(reinterpret_cast<const char*>(r.bytes.data()), R::kLength);
  dir.ReplaceWhole(name, whole);
}

// A copy of the full stock shop's files in a shop of its own, each item given five purchase
// lots and two locations, written straight into the files in rounds (the first lot of every
// item, then the second...), as lots bought over time lie. Every tenth item's reorder level
// lies above its quantity on hand; every third item has two price breaks.
struct StockListCase {
  Shop shop{"bench-stock-lists"};
  std::optional<Snapshot> index;  // STOCK.INX unsorted, put back before each list by number

  StockListCase() {
    const DataDir& from = FullStockShop().inst().dir;
    const DataDir& dir = shop.inst().dir;
    // These replace the files the new shop was created with. The full shop is only read, so its
    // own rows are not disturbed.
    for (std::string_view name : {kStockFileName, kStockIndexFileName, kComponentFileName})
      dir.ReplaceWhole(name, FileBytes(from, name));
    const Capacities& caps = shop.inst().caps;
    std::vector<StockRecord> items = ReadRecords<StockRecord>(dir, kStockFileName);
    // Sized to capacity and filled with empty records: with 3600 items, 2000 of the 20,000
    // purchase records and 800 of the 8,000 location records stay empty.
    std::vector<PurchaseRecord> lots(static_cast<std::size_t>(caps.PurchaseSlots),
                                     PurchaseRecord::Empty());
    std::vector<LocationRecord> places(static_cast<std::size_t>(caps.LocationSlots),
                                       LocationRecord::Empty());
    // Positions of the used stock records, counted from 0; status 254 marks a free one.
    std::vector<std::size_t> used;
    for (std::size_t s = 0; s < items.size(); ++s)
      if (items[s].Status() != 254) used.push_back(s);
    const auto n = static_cast<std::int64_t>(used.size());
    std::mt19937 rng(2026);
    for (std::int64_t u = 0; u < n; ++u) {
      StockRecord& item = items[used[static_cast<std::size_t>(u)]];
      // The links to an item use record numbers counted from 1, hence the added 1.
      const auto slot = static_cast<std::int64_t>(used[static_cast<std::size_t>(u)]) + 1;
      const std::string number = TrimRight(item.StockNumber());
      // Member k of item u lies at record k * n + u + 1.
      for (int k = 0; k < kLotsPerItem; ++k) {
        // With n = 3600, item 0 has its lots at records 1, 3601, 7201, 10801 and 14401, and the
        // last lot of item 3599 lands at record 18000. No two lots share a record.
        const std::int64_t at = k * n + u + 1;
        PurchaseRecord& r = lots[static_cast<std::size_t>(at - 1)];
        r.SetStatus(0);
        // The flags tell whether a link is present: 0 for yes, 254 for the end of the chain.
        // Neighbouring lots of an item are n records apart, so the second lot of item 0, at 3601,
        // links on to 7201 and back to 1.
        r.SetNextFlag(k + 1 < kLotsPerItem ? 0 : 254);
        r.SetNextLink(k + 1 < kLotsPerItem ? static_cast<float>(at + n) : 0);
        r.SetPrevFlag(k > 0 ? 0 : 254);
        r.SetPrevLink(k > 0 ? static_cast<float>(at - n) : 0);
        r.SetStockNumber(number);
        // The values run from 10126 to 50126, rising by 10000 with each lot.
        r.SetPurchaseDate(static_cast<float>(10126 + 10000 * k));
        r.SetPurchaseQuantity(static_cast<float>(1 + rng() % 40));
        // Prices fall between 0.01 and 99.99.
        r.SetPurchasePrice(static_cast<float>(1 + rng() % 9999) / 100);
        r.SetStockSlot(static_cast<float>(slot));
      }
      for (int k = 0; k < kLocationsPerItem; ++k) {
        // The same layout with two rounds: item 0 has records 1 and 3601, and the last location is
        // record 7200.
        const std::int64_t at = k * n + u + 1;
        LocationRecord& r = places[static_cast<std::size_t>(at - 1)];
        r.SetStatus(0);
        r.SetNextFlag(k + 1 < kLocationsPerItem ? 0 : 254);
        r.SetNextLink(k + 1 < kLocationsPerItem ? static_cast<std::int32_t>(at + n) : 0);
        r.SetPrevFlag(k > 0 ? 0 : 254);
        r.SetPrevLink(k > 0 ? static_cast<std::int32_t>(at - n) : 0);
        r.SetStockNumber(number);
        // Bins are drawn independently, so both locations of an item may carry the same text.
        // Numbers below 10 get a leading zero, as in "BIN 07", which the location summary below
        // asks for.
        const int bin = 1 + static_cast<int>(rng() % kBins);
        r.SetLocationText(std::string(bin < 10 ? "BIN 0" : "BIN ") + std::to_string(bin));
        r.SetLocationQuantity(static_cast<std::int32_t>(1 + rng() % 20));
        r.SetStockSlot(static_cast<std::int32_t>(slot));
      }
      item.SetPurchaseFlag(0);
      // The first lot and the first location have k = 0, so both chains start at record u + 1 of
      // their own files.
      item.SetPurchaseHead(static_cast<float>(u + 1));
      item.SetLocationFlag(0);
      item.SetLocationHead(static_cast<float>(u + 1));
      // With 3600 items, 360 get the level 1000 and the others 0.
      item.SetReorderLevel(u % 10 == 0 ? 1000.0f : 0.0f);
      // Items 0, 3, 6 and so on. Prices 2 and 3 are taken from price 1: 10.00 gives 9.00 and 8.00.
      if (u % 3 == 0) {
        item.SetBreakCount('2');
        item.SetBreak(1, 10);
        item.SetBreak(2, 50);
        item.SetPrice(2, item.Price(1) * 0.9f);
        item.SetPrice(3, item.Price(1) * 0.8f);
      }
    }
    // Until here the links existed in memory only. The three files go out together so that the
    // heads in the stock records match the chains.
    WriteRecords(dir, kStockFileName, items);
    WriteRecords(dir, kPurchaseFileName, lots);
    WriteRecords(dir, kLocationFileName, places);
    // Nothing above touches STOCK.INX after the copy, so this saves the index as it came from the
    // full shop.
    index.emplace(dir, std::vector<std::string>{std::string(kStockIndexFileName)});
  }
  const Installation& inst() const { return shop.inst(); }
};

// The first call builds this shop and, through FullStockShop, the full one if it does not exist
// yet.
StockListCase& Lists() {
  static StockListCase c;
  return c;
}

const WholeFile kStockWhole{std::string(kStockFileName), StockRecord::kLength};
const WholeFile kLotsWhole{std::string(kPurchaseFileName), PurchaseRecord::kLength};
const WholeFile kPlacesWhole{std::string(kLocationFileName), LocationRecord::kLength};

// Gives the menu the shape of a Dialogue by supplying its third argument, a callback that waits
// for a key on the same console.
void InventoryList(Console& con, const Installation& inst) {
  InventoryListMenu(con, inst, [&con] { return con.WaitKey(); });
}

}  // namespace

void RegisterStockListRows() {
  struct ListRow {
    const char* name;
    const char* operation;
    Dialogue dialogue;
    const char* keys;
    // What the first page must show for the row to count, given here as a number and the expected
    // text.
    PageCheck check;
    // The files the floor reads whole, matching the ones named in floor_label.
    std::vector<WholeFile> files;
    int lines;
    // Set for the list by stock number; it decides whether the index is put back for the list and
    // rebuilt in the floor.
    bool sorts_index;
    const char* floor_label;
  };
  // Static because the functions registered below hold references to these rows and run after this
  // function has returned.
  static const ListRow rows[] = {
      {"stocklist/record-number",
       "first page of the inventory list by record number",
       InventoryList,
       "1{ENTER}",
       {1, "                          STOCK LIST BY STOCK NUMBER"},
       {kStockWhole, kLotsWhole, kPlacesWhole},
       15,
       false,
       "STOCK, PURCHASE, LOCATE read whole + 15 rows"},
      {"stocklist/stock-number",
       "first page of the inventory list by stock number, unsorted",
       InventoryList,
       "2{ENTER}",
       {1, "                          STOCK LIST BY STOCK NUMBER"},
       {kStockWhole, kLotsWhole, kPlacesWhole},
       15,
       true,
       "bulk index rebuild + the same"},
      {"stocklist/reorder",
       "first page of the reorder list",
       ReorderList,
       "{ENTER}",
       {1, "                             REORDER LIST"},
       {kStockWhole, kLotsWhole},
       18,
       false,
       "STOCK, PURCHASE read whole + 18 rows"},
      {"stocklist/summary-all",
       "first page of the inventory summary of all items",
       InventorySummary,
       "2{ENTER}",
       {1, "                        INVENTORY SUMMARY - ALL ITEMS"},
       {kStockWhole, kLotsWhole},
       15,
       false,
       "STOCK, PURCHASE read whole + 15 rows"},
      {"stocklist/summary-location",
       "first page of the inventory summary of one location",
       InventorySummary,
       "1BIN 07{ENTER}{ENTER}",
       {1, "                        INVENTORY SUMMARY BY LOCATION"},
       {kStockWhole, kLotsWhole, kPlacesWhole},
       15,
       false,
       "STOCK, PURCHASE, LOCATE read whole + 15 rows"},
  };
  for (const ListRow& r : rows) {
    AddFirstPageRow(
        std::string(r.operation) + ", 3600 items", r.name,
        [&r](benchmark::State& state) {
          StockListCase& c = Lists();
          // The snapshot is passed only for the list that sorts, so that it can start from the
          // saved index; the other rows pass null.
          FirstPage(state, c.inst(), r.dialogue, r.keys, r.check,
                    r.sorts_index ? &*c.index : nullptr);
        },
        [&r](benchmark::State& state) {
          StockListCase& c = Lists();
          std::function<void()> rebuild;
          // For the other rows the function stays empty, and their floor has no rebuild.
          if (r.sorts_index) rebuild = [&c] { RebuildFloor(c.inst()); };
          FirstPageFloor(state, c.inst(), r.files, r.lines, rebuild);
          // RebuildFloor leaves the index sorted, so the saved bytes are put back for whichever
          // row uses this shop next.
          if (r.sorts_index) c.index->Restore();
        },
        r.floor_label);
  }
}

}  // namespace shelfward::bench
