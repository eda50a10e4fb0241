#include "stock/stock_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "keyed/chain.h"
#include "stock/stock_number.h"
#include "stock/stock_screens.h"
#include "stock/stock_test_bench.h"
#include "stock/stock_test_files.h"
#include "store/folder_lock.h"
#include "store/testing/fault_injection.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using testing::AssemblyData;
using testing::ItemData;
using testing::StockFiles;

// The inherited constructors let a test take the default small files or pass its own capacities,
// which is how the full-file cases get files of three or four records.
struct Store : testing::StockBench {
  using StockBench::StockBench;
  // Returns a copy read at the time of the call. After an operation that changes heads or flags,
  // call it again, or the walk starts from the old head.
  StockRecord Item(std::int64_t slot) const { return store.ItemAt(slot); }
};

// Typed text goes to a number and back, so a case can come back different from what was typed.
// "010592" has no separators: characters 1-2 are 01, 4-5 are 59 and the last two 92, giving 15992,
// which is shown as 01/59/92. Empty text gives 0, a single digit that is shown as it stands.
TEST(PurchaseDates, TypedAndShown) {
  struct Case {
    std::string typed;
    float number;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"01/05/92", 10592, "01/05/92"},
      {"12/21/91", 122191, "12/21/91"},
      {"010592", 15992, "01/59/92"},
      {"12-21-91", 122191, "12/21/91"},
      {"", 0, "0"},
      {"1E/39//", 0, "0"},  // "1E39//": beyond every single
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PurchaseDateNumber(c.typed), c.number) << c.typed;
    EXPECT_EQ(PurchaseDateText(PurchaseDateNumber(c.typed)), c.shown) << c.typed;
  }
  EXPECT_EQ(PurchaseDateText(1234), "1234");  // neither 5 nor 6 digits: as it stands
}

TEST(StockStoreItems, AddFindsInAnyCaseAndWritesTheIndexEntry) {
  Store s;
  const std::int64_t slot = s.Add("abc-12", ItemData("WIDGET", 2.5f));
  const auto found = s.store.FindItem("ABC-12");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->slot, slot);
  EXPECT_EQ(TrimRight(found->item.StockNumber()), "ABC-12");
  EXPECT_EQ(TrimRight(found->item.Description()), "WIDGET");
  // HomeSlot is held in the record as a single, hence the cast. It is the slot computed from the
  // number, which need not be the slot the item ends up in.
  EXPECT_EQ(found->item.HomeSlot(), static_cast<float>(StockHomeSlot("ABC-12", s.store.caps())));
  EXPECT_TRUE(s.store.FindItem("aBc-12"));
  EXPECT_FALSE(s.store.FindItem("ABC-1"));
  EXPECT_EQ(s.store.IndexedSlots(), std::vector<std::int64_t>{slot});
  // The key is right-aligned in 15 characters: nine spaces and the six of "ABC-12".
  EXPECT_EQ(s.files.EntryAt(1).Key(), std::string(9, ' ') + "ABC-12");
}

// The average is weighted by quantity: 10 x 2.00 + 30 x 3.00 = 110, and 110 / 40 = 2.75, where a
// plain mean of the prices would give 2.50. An item without lots must give 0 rather than divide by
// zero.
TEST(StockStoreLots, OnHandAndAverageCost) {
  Store s;
  const std::int64_t slot = s.Add("A1");
  EXPECT_EQ(s.store.OnHandQuantity(s.Item(slot)), 0);
  EXPECT_EQ(s.store.AverageUnitCost(s.Item(slot)), 0);
  ASSERT_EQ(s.store.AddLot(slot, "a1", 10592, 10, 2.00f), StoreResult::Done);
  ASSERT_EQ(s.store.AddLot(slot, "a1", 20192, 30, 3.00f), StoreResult::Done);
  const StockRecord item = s.Item(slot);
  EXPECT_EQ(s.store.OnHandQuantity(item), 40);
  EXPECT_DOUBLE_EQ(s.store.AverageUnitCost(item), 2.75);
  EXPECT_DOUBLE_EQ(s.store.Totals(item).cost, 110.0);
  const auto lots = s.store.Lots(item);
  ASSERT_EQ(lots.size(), 2u);  // in order of entry
  EXPECT_EQ(lots[0].data.PurchaseDate(), 10592);
  EXPECT_EQ(lots[1].data.PurchaseDate(), 20192);
  EXPECT_EQ(TrimRight(lots[0].data.StockNumber()), "a1");  // as typed
  EXPECT_EQ(lots[0].data.StockSlotNumber(), slot);
}

// Two readers treat the same break differently. Lots stops at the free record and keeps the lot
// before it, while OnHandQuantity gives up the whole sum, so the answer is 0 and not the 10 of the
// first lot.
TEST(StockStoreLots, FreeRecordInsideTheChainCountsAsNothing) {
  Store s;
  const std::int64_t slot = s.Add("A1");
  s.store.AddLot(slot, "A1", 1, 10, 1);
  s.store.AddLot(slot, "A1", 2, 5, 1);
  // A second handle on the same file; the store must see what is put through it.
  RecordFile p = s.files.inst.dir.OpenRecords(kPurchaseFileName, PurchaseRecord::kLength);
  PurchaseRecord second = p.Get<PurchaseRecord>(2);
  second.SetStatus(254);
  p.Put(2, second);
  EXPECT_EQ(s.store.OnHandQuantity(s.Item(slot)), 0);
  EXPECT_EQ(s.store.Lots(s.Item(slot)).size(), 1u);
}

TEST(StockStoreLots, ReleasingTheLastLotClearsTheItemsFields) {
  Store s;
  const std::int64_t slot = s.Add("A1");
  s.store.AddLot(slot, "A1", 1, 10, 1);
  s.store.AddLot(slot, "A1", 2, 5, 1);
  s.store.SetLotQuantity(1, 4);
  // 4 left in the first lot plus 5 in the second.
  EXPECT_EQ(s.store.OnHandQuantity(s.Item(slot)), 9);
  s.store.ReleaseLot(slot, 1);  // the head: the second lot moves into record 1
  auto lots = s.store.Lots(s.Item(slot));
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_EQ(lots[0].record, 1);
  EXPECT_EQ(lots[0].data.PurchaseDate(), 2);
  // Record 1 again, though this is now the lot that was entered second: releasing a head keeps the
  // head's record number and moves the data. A record number held from before a release may
  // therefore name another lot.
  s.store.ReleaseLot(slot, 1);
  EXPECT_EQ(s.Item(slot).PurchaseFlag(), 254);
  EXPECT_EQ(s.Item(slot).PurchaseHead(), 0);
  EXPECT_EQ(s.files.UsedRecords(kPurchaseFileName, PurchaseRecord::kLength), 0);
}

// With three purchase records, a takes 1 and b takes 2 and 3. Releasing a's lot leaves only record
// 1 free, below b's tail, so b can grow only if the search wraps.
TEST(StockStoreLots, AppendWrapsToRecordOneAndAFullFileWritesNothing) {
  Capacities caps = testing::SmallStockCapacities();
  caps.PurchaseSlots = 3;
  Store s(caps);
  const std::int64_t a = s.Add("1");
  const std::int64_t b = s.Add("2");
  s.store.AddLot(a, "1", 1, 1, 1);  // record 1
  s.store.AddLot(b, "2", 1, 1, 1);  // record 2
  s.store.AddLot(b, "2", 2, 1, 1);  // record 3
  s.store.ReleaseLot(a, 1);
  // b's tail is the last record: the search wraps round to record 1.
  ASSERT_EQ(s.store.AddLot(b, "2", 3, 1, 1), StoreResult::Done);
  EXPECT_EQ(s.store.Lots(s.Item(b)).back().record, 1);
  const std::string before = s.files.AllBytes();
  // Both ways of looking for a record must report the full file: a has no lots and searches from
  // record 1, b searches onward from its tail.
  EXPECT_EQ(s.store.AddLot(a, "1", 9, 1, 1), StoreResult::FileFull);
  EXPECT_EQ(s.store.AddLot(b, "2", 9, 1, 1), StoreResult::FileFull);
  EXPECT_EQ(s.files.AllBytes(), before);
}

// Four records, two taken by the first call. Three more do not fit in the remaining two, so none
// of them may be written; two more fit exactly.
TEST(StockStoreLocations, AllOrNoneAndAppendedInOrder) {
  Capacities caps = testing::SmallStockCapacities();
  caps.LocationSlots = 4;
  Store s(caps);
  const std::int64_t slot = s.Add("A1");
  ASSERT_EQ(s.store.AddLocations(slot, "a1", {{"shelf 1", 3}, {"back room", 4}}),
            StoreResult::Done);
  StockRecord item = s.Item(slot);
  EXPECT_EQ(item.LocationFlag(), 0);
  EXPECT_EQ(item.LocationHead(), 1);
  // The stored text is upper case and padded to the 15 characters of the field, so the comparison
  // includes the trailing spaces.
  EXPECT_EQ(s.store.FirstLocationText(item), "SHELF 1        ");
  const std::string before = s.files.AllBytes();
  EXPECT_EQ(s.store.AddLocations(slot, "a1", {{"X", 1}, {"Y", 1}, {"Z", 1}}),
            StoreResult::FileFull);
  EXPECT_EQ(s.files.AllBytes(), before);
  ASSERT_EQ(s.store.AddLocations(slot, "a1", {{"X", 1}, {"A VERY LONG PLACE NAME", 2}}),
            StoreResult::Done);
  const auto places = s.store.Locations(s.Item(slot));
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(Trim(places[2].data.LocationText()), "X");
  EXPECT_EQ(places[3].data.LocationText(), "A VERY LONG PLA");
  // The second call must join the existing chain: its first record links back to the old tail, and
  // its last one carries the end mark 254.
  EXPECT_EQ(places[2].data.PrevLink(), places[1].record);
  EXPECT_EQ(places[3].data.NextFlag(), 254);
}

TEST(StockStoreItems, DeleteLeavesNothingOfTheItem) {
  Store s;
  const std::int64_t part = s.Add("P1");
  StockRecord assembly = ItemData("KIT");
  assembly.SetAssemblyFlag(0);
  const std::int64_t slot = s.Add("K1", assembly);
  s.store.AddLot(slot, "K1", 1, 5, 1);
  s.store.AddLot(slot, "K1", 2, 5, 1);
  s.store.AddLocations(slot, "K1", {{"A", 1}, {"B", 2}, {"C", 3}});
  // The same component is listed twice on purpose, so two component records name one item.
  // Deleting the kit frees both records but must leave the item P1 itself in place.
  s.store.AddComponents(slot, {{"P1", part, 2}, {"P1", part, 1}});
  s.store.DeleteItem(slot);
  EXPECT_EQ(s.Item(slot).Status(), 254);
  EXPECT_EQ(s.files.UsedRecords(kPurchaseFileName, PurchaseRecord::kLength), 0);
  EXPECT_EQ(s.files.UsedRecords(kLocationFileName, LocationRecord::kLength), 0);
  EXPECT_EQ(s.files.UsedRecords(kComponentFileName, ComponentRecord::kLength), 0);
  EXPECT_TRUE(s.store.FindItem("P1"));
  EXPECT_FALSE(s.store.FindItem("K1"));
}

TEST(StockStoreItems, ChangeToPlainItemReleasesTheComponents) {
  Store s;
  const std::int64_t part = s.Add("P1");
  StockRecord assembly = ItemData("KIT");
  assembly.SetAssemblyFlag(0);
  const std::int64_t slot = s.Add("K1", assembly);
  s.store.AddComponents(slot, {{"P1", part, 2}});
  StockRecord edited = s.Item(slot);
  edited.SetDescription("KIT CHANGED");
  // The edited copy still has its assembly flag at 0 and its old component head. The last argument
  // decides, not the flag in the copy, and the chain fields come from the stored record.
  s.store.ChangeItem(slot, edited, false);
  EXPECT_EQ(s.Item(slot).AssemblyFlag(), 254);
  EXPECT_EQ(s.Item(slot).ComponentHead(), 0);
  EXPECT_EQ(TrimRight(s.Item(slot).Description()), "KIT CHANGED");
  EXPECT_EQ(s.files.UsedRecords(kComponentFileName, ComponentRecord::kLength), 0);
  // The same copy is used again, and by now its component head names a freed record. ChangeItem
  // takes only data fields from it, so that head is not written back.
  s.store.ChangeItem(slot, edited, true);
  EXPECT_EQ(s.Item(slot).AssemblyFlag(), 0);
}

// ASM-1 = 2 x CMP-1. Deleting CMP-1 used to go through: its slot was then free for the next
// item with that home slot, and a sale of ASM-1 took 2 from that item's lots. An item that
// other assemblies list is not deleted; they are named, and nothing is written.
TEST(StockStoreItems, AnItemThatAssembliesUseIsNotDeleted) {
  Store s;
  const std::int64_t part = s.Add("CMP-1");
  const std::int64_t one = s.Add("ASM-1", AssemblyData("KIT"));
  const std::int64_t two = s.Add("ASM-2", AssemblyData("KIT"));
  s.Add("ASM-3", AssemblyData("KIT"));
  s.store.AddComponents(one, {{"CMP-1", part, 2}});
  s.store.AddComponents(two, {{"ASM-1", one, 1}, {"CMP-1", part, 1}});
  const std::string before = s.files.AllBytes();
  DeleteResult refused = s.store.DeleteItem(part);
  EXPECT_FALSE(refused.deleted);
  std::sort(refused.used_by.begin(), refused.used_by.end());  // they come in slot order
  EXPECT_EQ(refused.used_by, (std::vector<std::string>{"ASM-1", "ASM-2"}));
  EXPECT_EQ(s.store.DeleteItem(one).used_by, std::vector<std::string>{"ASM-2"});
  EXPECT_EQ(s.files.AllBytes(), before);
  // Taken out of its assemblies (or they deleted), it goes.
  s.store.ReleaseComponent(one, s.Item(one).ComponentHeadSlot());
  EXPECT_TRUE(s.store.DeleteItem(two).deleted);
  EXPECT_TRUE(s.store.DeleteItem(part).deleted);
  EXPECT_FALSE(s.store.FindItem("CMP-1"));
}

// An assembly that lists itself, and a component record that names another item than the one
// now in its slot, keep nothing from being deleted; the stale component gives no item.
TEST(StockStoreItems, OnlyComponentsNamingTheItemKeepItFromBeingDeleted) {
  Store s;
  const std::int64_t other = s.Add("OTHER");
  const std::int64_t self = s.Add("SELF", AssemblyData("KIT"));
  s.store.AddComponents(self, {{"SELF", self, 1}, {"CMP-1", other, 2}});
  const std::vector<Part> parts = s.store.Components(s.Item(self));
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_TRUE(s.store.ComponentItem(parts[0].data));
  EXPECT_EQ(TrimRight(s.store.ComponentItem(parts[0].data)->StockNumber()), "SELF");
  EXPECT_FALSE(s.store.ComponentItem(parts[1].data));  // CMP-1 is not what OTHER's slot holds
  EXPECT_TRUE(s.store.AssembliesUsing(other).empty());
  EXPECT_TRUE(s.store.DeleteItem(other).deleted);
  EXPECT_TRUE(s.store.DeleteItem(self).deleted);
}

// Deleting an assembly's last component must not leave its head naming a free record: the next
// chain written takes that record, and the first assembly would then list and delete (and a sale
// deduct) the other one's components.
TEST(StockStoreComponents, TheLastComponentGoneLeavesNoHeadForAnotherChainToTake) {
  Store s;
  const std::int64_t part = s.Add("P1");
  StockRecord kit = ItemData("KIT");
  kit.SetAssemblyFlag(0);
  const std::int64_t one = s.Add("K1", kit);
  const std::int64_t two = s.Add("K2", kit);
  s.store.AddComponents(one, {{"P1", part, 1}});
  // The head is read from the stored record before the release, which then sets it to 0 while the
  // assembly flag stays 0.
  s.store.ReleaseComponent(one, s.Item(one).ComponentHeadSlot());
  EXPECT_EQ(s.Item(one).AssemblyFlag(), 0);
  EXPECT_EQ(s.Item(one).ComponentHead(), 0);
  s.store.AddComponents(two, {{"P1", part, 5}});  // takes the freed record
  EXPECT_TRUE(s.store.Components(s.Item(one)).empty());
  s.store.DeleteItem(one);
  const StockRecord other = s.store.FindItem("K2")->item;  // may have moved into K1's slot
  // Deleting K1 must free nothing of K2, although K2's component sits in the record K1 once used.
  ASSERT_EQ(s.store.Components(other).size(), 1u);
  EXPECT_EQ(s.store.Components(other)[0].data.QuantityRequired(), 5);
}

// An item whose record moves: everything naming its slot must follow, or the next sale of an
// assembly would count the lots of whatever item sits in the old slot.
TEST(StockStoreMoves, ReferencesFollowARecordThatMoves) {
  Store s;  // 7 slots: "1" and "8" share home slot 1, "2" has home slot 2
  const std::int64_t one = s.Add("1");
  const std::int64_t eight = s.Add("8");
  ASSERT_EQ(one, 1);
  ASSERT_EQ(eight, 2);  // overflow of chain 1, sitting in the home slot of "2"
  s.store.AddLot(eight, "8", 1, 7, 2.0f);
  s.store.AddLot(eight, "8", 2, 5, 2.0f);
  s.store.AddLocations(eight, "8", {{"BIN 8", 12}});
  StockRecord kit = ItemData("KIT");
  kit.SetAssemblyFlag(0);
  const std::int64_t assembly = s.Add("5", kit);
  s.store.AddComponents(assembly, {{"8", eight, 2}});
  // A decoy: 100 on hand for "1" against 7 + 5 = 12 for "8", so counting through the wrong slot
  // gives a visibly wrong figure.
  s.store.AddLot(one, "1", 1, 100, 1.0f);

  // What an assembly's sale checks: each component's item and its lots, by the slot recorded.
  auto component_on_hand = [&] {
    const Part part = s.store.Components(s.Item(assembly)).at(0);
    const StockRecord item = s.Item(part.data.ComponentSlotNumber());
    EXPECT_EQ(TrimRight(item.StockNumber()), "8");
    return s.store.OnHandQuantity(item);
  };
  // Checks each kind of reference to the slot in turn: lots, locations, the kit's component and
  // the index. The index count must be exactly 1, since 0 means the entry was lost and 2 means a
  // stale entry now leads to the same slot.
  auto everything_names = [&](std::int64_t slot) {
    const StockRecord item = s.Item(slot);
    EXPECT_EQ(TrimRight(item.StockNumber()), "8");
    for (const Lot& lot : s.store.Lots(item)) EXPECT_EQ(lot.data.StockSlotNumber(), slot);
    for (const Place& p : s.store.Locations(item)) EXPECT_EQ(p.data.StockSlot(), slot);
    EXPECT_EQ(s.store.Components(s.Item(assembly)).at(0).data.ComponentSlotNumber(), slot);
    std::vector<std::int64_t> indexed = s.store.IndexedSlots();
    EXPECT_EQ(std::count(indexed.begin(), indexed.end(), slot), 1);
  };
  EXPECT_EQ(component_on_hand(), 12);

  // "2" claims its home slot: "8" is moved to the next free slot after its chain's tail.
  const std::int64_t two = s.Add("2");
  EXPECT_EQ(two, 2);
  const auto moved = s.store.FindItem("8");
  ASSERT_TRUE(moved);
  EXPECT_NE(moved->slot, 2);
  everything_names(moved->slot);
  EXPECT_EQ(component_on_hand(), 12);

  // Deleting the head of chain 1 moves "8" into slot 1.
  s.store.DeleteItem(one);
  ASSERT_EQ(s.store.FindItem("8")->slot, 1);
  everything_names(1);
  EXPECT_EQ(component_on_hand(), 12);
  EXPECT_EQ(s.store.IndexedSlots().size(), 3u);  // 8, 5 and 2; the deleted "1" is gone
}

// A delete that moves no record leaves its index entry behind, still leading to the freed slot.
// The entry goes only when another item is added in that slot; otherwise "3" and "A" would both
// lead to slot 3 and the item would be listed twice.
TEST(StockStoreIndex, AnEntryOfADeletedItemDoesNotLeadToTheNextItemInItsSlot) {
  Store s;
  const std::int64_t slot = s.Add("3");
  s.store.DeleteItem(slot);
  EXPECT_EQ(s.store.IndexedSlots(), std::vector<std::int64_t>{slot});  // stays until a rebuild
  EXPECT_EQ(s.Add("A"), slot);  // "A" = 10 lands in slot 3 as well
  EXPECT_EQ(s.store.IndexedSlots(), std::vector<std::int64_t>{slot});
  EXPECT_EQ(Trim(s.files.EntryAt(1).Key()), "A");
}

TEST(StockStoreIndex, RebuildMatchesTheExchangeSortByteForByte) {
  Capacities caps = testing::SmallStockCapacities();
  caps.StockSlots = 97;
  std::mt19937 rng(7);
  const std::string chars = "0123456789ABCZ-";
  for (int round = 0; round < 5; ++round) {
    Store s(caps);
    std::vector<std::string> added;
    for (int i = 0; i < 60; ++i) {
      std::string number;
      if (i % 7 == 3) {
        // Agrees with another number in its first 15 characters: equal keys.
        number = "ABCDEFGHIJKLMNO" + std::to_string(i);
      } else {
        const int len = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < len; ++k) number += chars[rng() % chars.size()];
      }
      if (s.store.FindItem(number)) continue;
      s.Add(number);
      added.push_back(number);
    }
    // Some deletions, so the index holds stale entries before the rebuild.
    for (std::size_t i = 0; i < added.size(); i += 5)
      s.store.DeleteItem(s.store.FindItem(added[i])->slot);

    const std::string dir = s.files.folder.path().string();
    s.files.folder.Write("REF.DAT", s.files.folder.Read(kStockFileName));
    s.files.folder.Write("REF.INX", s.files.folder.Read(kStockIndexFileName));
    RecordFile ref_stock = s.files.inst.dir.OpenRecords("REF.DAT", StockRecord::kLength);
    RecordFile ref_index = s.files.inst.dir.OpenRecords("REF.INX", StockIndexEntry::kLength);
    testing::ExchangeRebuildStockIndex(ref_stock, ref_index, caps.StockSlots);

    ShowSortingStock(s.con);
    s.store.RebuildStockIndex();
    EXPECT_EQ(s.files.folder.Read(kStockIndexFileName), s.files.folder.Read("REF.INX"))
        << "round " << round;
    EXPECT_EQ(s.con.screen().Text(12, 20, 39), "NOW SORTING STOCK RECORDS...PLEASE WAIT");
  }
}

// The index edits of adds and deletes, checked against the rule itself on every step of random
// adds and deletes in a small, crowded file (chains that wrap past the last slot, records moved
// by both): the entries naming a slot an item is added or moved into are taken out, those naming
// a moved item's old slot follow it, the new item's entry is appended after the last live one,
// the entries that moved down leave free ones behind up to the old end, and nothing else
// changes.
TEST(StockStoreIndex, AddsAndDeletesEditTheIndexByTheRule) {
  Capacities caps = testing::SmallStockCapacities();
  caps.StockSlots = 13;
  const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
  std::mt19937 rng(20);
  int moves = 0, last_slot_adds = 0;
  for (int round = 0; round < 8; ++round) {
    Store s(caps);
    std::vector<std::string> held;
    for (int step = 0; step < 120; ++step) {
      // Where every item sits before the step.
      auto slots_now = [&] {
        std::map<std::string, std::int64_t> at;
        for (const std::string& n : held) at[n] = s.store.FindItem(n)->slot;
        return at;
      };
      const std::map<std::string, std::int64_t> before_at = slots_now();
      const std::string before = s.files.folder.Read(kStockIndexFileName);
      std::set<std::int64_t> claimed;
      std::string added;
      const bool add = held.size() < 11 && (held.size() < 4 || rng() % 2 == 0);
      if (add) {
        std::string number;
        for (int k = 0, len = 1 + static_cast<int>(rng() % 3); k < len; ++k)
          number += chars[rng() % chars.size()];
        if (s.store.FindItem(number)) continue;
        const std::int64_t slot = s.Add(number);
        claimed.insert(slot);
        last_slot_adds += slot == caps.StockSlots;
        held.push_back(number);
        added = number;
      } else {
        const std::size_t i = rng() % held.size();
        ASSERT_TRUE(s.store.DeleteItem(before_at.at(held[i])).deleted);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      }
      std::map<std::int64_t, std::int64_t> moved;  // old slot -> new slot
      for (const auto& [number, slot] : slots_now())
        if (number != added && before_at.at(number) != slot) {
          moved[before_at.at(number)] = slot;
          claimed.insert(slot);
        }
      moves += static_cast<int>(moved.size());

      // The rule, entry by entry on the bytes of the index before the step.
      const std::size_t length = StockIndexEntry::kLength;
      std::string expected = before;
      std::size_t live = 0, kept = 0;
      for (; live * length < before.size() && before[live * length] == 0; ++live) {
        StockIndexEntry e;
        std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(live * length), length,
                    e.bytes.begin());
        if (moved.count(e.SlotNumber()))
          e.SetSlot(static_cast<float>(moved[e.SlotNumber()]));
        else if (claimed.count(e.SlotNumber()))
          continue;
        expected.replace(kept++ * length, length, reinterpret_cast<const char*>(e.bytes.data()),
                         length);
      }
      if (!added.empty()) {
        StockIndexEntry e = StockIndexEntry::Empty();
        e.SetStatus(0);
        e.SetKey(StockIndexKey(added));
        e.SetSlot(static_cast<float>(s.store.FindItem(added)->slot));
        ASSERT_LT(kept * length, expected.size());  // each live entry names its own slot
        expected.replace(kept++ * length, length, reinterpret_cast<const char*>(e.bytes.data()),
                         length);
      }
      const StockIndexEntry empty = StockIndexEntry::Empty();
      for (; kept < live; ++kept)
        expected.replace(kept * length, length, reinterpret_cast<const char*>(empty.bytes.data()),
                         length);
      ASSERT_EQ(s.files.folder.Read(kStockIndexFileName), expected)
          << "round " << round << " step " << step << (add ? " add " + added : " delete");
    }
  }
  EXPECT_GT(moves, 20);          // the case this guards: records moved by adds and deletes
  EXPECT_GT(last_slot_adds, 5);  // and items at the last slot of the file
}

// An index that has no free entry left (from a program that kept every entry until the next
// rebuild) takes no new one; an entry of the slot the item is added in still goes, and the new
// entry takes its place at the end.
TEST(StockStoreIndex, AFullIndexTakesNoNewEntry) {
  Store s;  // 7 slots
  const std::int64_t kept_slot = s.Add("1");
  const auto fill = [&](std::int64_t named) {
    std::string whole;
    for (int n = 0; n < s.store.caps().StockSlots; ++n) {
      StockIndexEntry e = StockIndexEntry::Empty();
      e.SetStatus(0);
      e.SetKey(StockIndexKey("OLD" + std::to_string(n)));
      e.SetSlot(static_cast<float>(n == 3 ? named : kept_slot));
      whole.append(reinterpret_cast<const char*>(e.bytes.data()), e.kLength);
    }
    s.files.inst.dir.ReplaceWhole(kStockIndexFileName, whole);
  };
  fill(kept_slot);
  StockStore full(s.files.inst);
  const std::string before = s.files.folder.Read(kStockIndexFileName);
  std::int64_t slot = 0;
  ASSERT_EQ(full.AddItem("2", ItemData("ITEM"), slot), StoreResult::Done);
  EXPECT_EQ(s.files.folder.Read(kStockIndexFileName), before);

  fill(6);  // entry 4 names slot 6, the home slot of "6"
  StockStore again(s.files.inst);
  ASSERT_EQ(again.AddItem("6", ItemData("ITEM"), slot), StoreResult::Done);
  ASSERT_EQ(slot, 6);
  EXPECT_EQ(again.IndexedSlots().size(), 7u);
  EXPECT_EQ(Trim(s.files.EntryAt(7).Key()), "6");
  EXPECT_EQ(s.files.EntryAt(7).SlotNumber(), 6);
  EXPECT_EQ(Trim(s.files.EntryAt(4).Key()), "OLD4");  // the entries after it moved down
}

// The listing's rebuild sorts from its image of STOCK.DAT: the same bytes as the rebuild that
// reads the file, whatever the stored numbers hold (outer and inner blanks, 20 characters, bytes
// above 127), and the slots it returns are the index's.
TEST(StockStoreIndex, TheRebuildFromAnImageWritesWhatTheExchangeSortDoes) {
  Capacities caps = testing::SmallStockCapacities();
  caps.StockSlots = 61;
  std::mt19937 rng(61);
  const std::string chars = "  09AZ-az\x7f\x80\xfe";
  for (int round = 0; round < 4; ++round) {
    Store s(caps);
    {
      RecordFile stock = s.files.inst.dir.OpenRecords(kStockFileName, StockRecord::kLength);
      for (std::int64_t slot = 1; slot <= caps.StockSlots; ++slot) {
        if (rng() % 4 == 0) continue;
        StockRecord r = ItemData("RAW");
        r.SetStatus(0);
        std::string number;
        for (int k = 0, len = static_cast<int>(rng() % 21); k < len; ++k)
          number += chars[rng() % chars.size()];
        r.SetStockNumber(number);
        stock.Put(slot, r);
      }
    }
    s.files.folder.Write("REF.DAT", s.files.folder.Read(kStockFileName));
    s.files.folder.Write("REF.INX", s.files.folder.Read(kStockIndexFileName));
    RecordFile ref_stock = s.files.inst.dir.OpenRecords("REF.DAT", StockRecord::kLength);
    RecordFile ref_index = s.files.inst.dir.OpenRecords("REF.INX", StockIndexEntry::kLength);
    testing::ExchangeRebuildStockIndex(ref_stock, ref_index, caps.StockSlots);

    StockStore store(s.files.inst);
    const std::vector<std::int64_t> slots = store.RebuildStockIndex(StockImage(store));
    EXPECT_EQ(s.files.folder.Read(kStockIndexFileName), s.files.folder.Read("REF.INX"))
        << "round " << round;
    EXPECT_EQ(slots, store.IndexedSlots());
    store.RebuildStockIndex();  // sorted already: the same bytes
    EXPECT_EQ(s.files.folder.Read(kStockIndexFileName), s.files.folder.Read("REF.INX"));
  }
}

// The only entry in the index belongs to the deleted item. With no used slot the rebuild leaves
// even that stale entry alone, instead of writing an index of free entries.
TEST(StockStoreIndex, RebuildOfAnEmptyFileLeavesTheIndexAlone) {
  Store s;
  const std::int64_t slot = s.Add("A1");
  s.store.DeleteItem(slot);
  const std::string before = s.files.folder.Read(kStockIndexFileName);
  s.store.RebuildStockIndex();
  EXPECT_EQ(s.files.folder.Read(kStockIndexFileName), before);
}

TEST(StockStoreIndex, AMissingIndexIsCreatedWithFreeEntries) {
  StockFiles files;
  std::filesystem::remove(files.folder / kStockIndexFileName);
  ScriptBackend backend;
  Console con(backend);
  StockStore store(files.inst);
  EXPECT_EQ(files.folder.Read(kStockIndexFileName).size(),
            static_cast<std::size_t>(files.inst.caps.StockSlots) * StockIndexEntry::kLength);
  EXPECT_TRUE(store.IndexedSlots().empty());
}

TEST(StockStoreDamage, LoopsAndWildLinksAreReportedNotFollowed) {
  struct Case {
    std::string name;
    // Each poke sets the next flag to 0 as well as the link. The second lot is the tail, and with
    // its end mark of 254 in place the walk would stop there and never look at the bad link.
    std::function<void(PurchaseRecord&)> poke;  // applied to the item's second lot
  };
  const std::vector<Case> cases = {
      {"loop back to the head", [](PurchaseRecord& r) { r.SetNextFlag(0), r.SetNextLink(1); }},
      {"link past the file", [](PurchaseRecord& r) { r.SetNextFlag(0), r.SetNextLink(13); }},
      {"link not a number", [](PurchaseRecord& r) { r.SetNextFlag(0), r.SetNextLink(NAN); }},
  };
  for (const Case& c : cases) {
    Store s;
    const std::int64_t slot = s.Add("A1");
    s.store.AddLot(slot, "A1", 1, 1, 1);
    s.store.AddLot(slot, "A1", 2, 1, 1);
    {
      RecordFile p = s.files.inst.dir.OpenRecords(kPurchaseFileName, PurchaseRecord::kLength);
      PurchaseRecord r = p.Get<PurchaseRecord>(2);
      c.poke(r);
      p.Put(2, r);
    }
    // Taken after the damage is in place, so the comparison shows that the failed operations added
    // nothing to it.
    const std::string before = s.files.AllBytes();
    EXPECT_THROW(s.store.OnHandQuantity(s.Item(slot)), DamagedFile) << c.name;
    EXPECT_THROW(StockImage(s.store).OnHandQuantity(s.Item(slot)), DamagedFile) << c.name;
    // Appending needs the tail, so the chain is walked and the damage found before the first
    // write. DeleteItem likewise has to fail before it frees anything.
    EXPECT_THROW(s.store.AddLot(slot, "A1", 3, 1, 1), DamagedFile) << c.name;
    EXPECT_THROW(s.store.DeleteItem(slot), DamagedFile) << c.name;
    EXPECT_EQ(s.files.AllBytes(), before) << c.name;
  }
}

// The listings read the files whole through a StockImage; it must answer as the store does.
TEST(StockImage, AnswersAsTheStoresReaders) {
  Store s;
  const std::int64_t a = s.Add("A1"), b = s.Add("B2"), c = s.Add("C3");
  // The lots are entered in mixed order so that chains interleave in the file: A1 gets records 1
  // and 3, B2 gets 2, C3 gets 4 and 5. A reader that took neighbouring records instead of
  // following links would add up the wrong lots.
  s.store.AddLot(a, "A1", 1, 10, 2.5f);
  s.store.AddLot(b, "B2", 2, 4, 1);
  s.store.AddLot(a, "A1", 3, 6, 1);
  s.store.AddLot(c, "C3", 4, 3, 1);
  s.store.AddLot(c, "C3", 5, 7, 1);
  ASSERT_EQ(s.store.AddLocations(a, "A1", {{"SHELF 1", 3}, {"BACK", 13}}), StoreResult::Done);
  ASSERT_EQ(s.store.AddLocations(c, "C3", {{"SHELF 2", 10}}), StoreResult::Done);
  {
    // C3's second lot freed inside its chain: it counts as nothing.
    RecordFile p = s.files.inst.dir.OpenRecords(kPurchaseFileName, PurchaseRecord::kLength);
    PurchaseRecord r = p.Get<PurchaseRecord>(5);
    r.SetStatus(254);
    p.Put(5, r);
  }
  // The image is a snapshot, so it is taken only after the last change to the files.
  const StockImage image(s.store);
  // Goes through free slots too, where both readers must agree as well.
  for (std::int64_t slot = 1; slot <= s.files.inst.caps.StockSlots; ++slot) {
    const StockRecord item = s.store.ItemAt(slot);
    EXPECT_EQ(image.ItemAt(slot).bytes, item.bytes) << slot;
    const LotTotals want = s.store.Totals(item), got = image.Totals(item);
    EXPECT_EQ(got.quantity, want.quantity) << slot;
    // Compared exactly, without tolerance: the image has to reach the very same double as the
    // store.
    EXPECT_EQ(got.cost, want.cost) << slot;
    EXPECT_EQ(image.OnHandQuantity(item), s.store.OnHandQuantity(item)) << slot;
    EXPECT_EQ(image.FirstLocationText(item), s.store.FirstLocationText(item)) << slot;
    const auto places = image.Locations(item), stored = s.store.Locations(item);
    ASSERT_EQ(places.size(), stored.size()) << slot;
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].record, stored[i].record);
      EXPECT_EQ(places[i].data.bytes, stored[i].data.bytes);
    }
  }
  // A1 has 10 + 6. C3 gives 0 rather than 3, because its chain meets the freed record 5.
  EXPECT_EQ(image.OnHandQuantity(s.Item(a)), 16);
  EXPECT_EQ(image.OnHandQuantity(s.Item(c)), 0);
  EXPECT_THROW(image.ItemAt(s.files.inst.caps.StockSlots + 1), DiskError);
}

TEST(StockImage, AChainIntoTheMissingEndOfAShortFileFailsAsTheStoreDoes) {
  Store s;
  const std::int64_t slot = s.Add("A1");
  s.store.AddLot(slot, "A1", 1, 1, 1);
  s.store.AddLot(slot, "A1", 2, 1, 1);
  // PURCHASE.DAT cut to its first record: the second lot lies past its end.
  s.files.inst.dir.ReplaceWhole(
      kPurchaseFileName, s.files.folder.Read(kPurchaseFileName).substr(0, PurchaseRecord::kLength));
  StockStore store(s.files.inst);
  const StockRecord item = store.ItemAt(slot);
  EXPECT_THROW(store.OnHandQuantity(item), DiskError);
  EXPECT_THROW(StockImage(store).OnHandQuantity(item), DiskError);
}

}  // namespace
}  // namespace shelfward

namespace shelfward {
namespace {

// Kept images: the same operations on two folders, one whose store keeps STOCK.INX and UNIT.DAT
// from one operation to the next (the folder's lock held, so the files have change marks) and
// one whose store reads them for each operation, must leave the same bytes, past writes behind
// the store, a store made anew and an operation that failed.
struct StockTill {
  testing::StockFiles files;
  std::unique_ptr<FolderLock> lock;
  std::unique_ptr<StockStore> store;

  explicit StockTill(bool locked) : files(Caps()) {
    if (locked) lock = std::make_unique<FolderLock>(files.inst.dir);
    MakeStore();
  }
  static Capacities Caps() {
    Capacities caps = testing::SmallStockCapacities();
    caps.StockSlots = 13;
    return caps;
  }
  // A store made anew, as a screen makes one at each visit: it finds what the last one kept.
  void MakeStore() {
    store.reset();
    store = std::make_unique<StockStore>(files.inst);
  }
  std::int64_t Add(const std::string& number, const StockRecord& data = ItemData("ITEM")) {
    std::int64_t slot = 0;
    EXPECT_EQ(store->AddItem(number, data, slot), StoreResult::Done) << number;
    return slot;
  }
  std::int64_t Slot(const std::string& number) const {
    const auto found = store->FindItem(number);
    EXPECT_TRUE(found.has_value()) << number;
    return found ? found->slot : 0;
  }
  bool Delete(const std::string& number) { return store->DeleteItem(Slot(number)).deleted; }
  // Entry n of STOCK.INX written through another file of the folder.
  void WriteEntry(std::int64_t n, const StockIndexEntry& e) {
    files.inst.dir.OpenRecords(kStockIndexFileName, StockIndexEntry::kLength).Put(n, e);
  }
};

// The n-th stock number (from 0) of those made of `prefix` and a count whose home slot is `home`.
std::string NumberHomedAt(std::int64_t home, int n, const std::string& prefix = "N") {
  for (int i = 0;; ++i) {
    const std::string number = prefix + std::to_string(i);
    if (StockHomeSlot(number, StockTill::Caps()) == home && n-- == 0) return number;
  }
}

TEST(KeptStockImages, WriteWhatTheFilesReadForEachOperationWritePastOtherWritersAndAFailure) {
  StockTill kept(true), fresh(false);
  auto both = [&](const std::string& step, const std::function<void(StockTill&)>& f) {
    f(kept);
    f(fresh);
    EXPECT_TRUE(kept.files.AllBytes() == fresh.files.AllBytes()) << "differ after " << step;
  };
  // A chain from slot 2: X1 there, X2 and X3 after it; Y's home is where X2 went.
  const std::string x1 = NumberHomedAt(2, 0), x2 = NumberHomedAt(2, 1), x3 = NumberHomedAt(2, 2);
  const std::string a = NumberHomedAt(9, 0), z1 = NumberHomedAt(5, 0), z2 = NumberHomedAt(7, 0);
  both("adds into one chain, an assembly listing X2, and an add that moves X2", [&](StockTill& t) {
    t.Add(x1);
    const std::int64_t at = t.Add(x2);
    const std::int64_t assembly = t.Add(a, testing::AssemblyData("KIT"));
    ASSERT_EQ(t.store->AddComponents(assembly, {{x2, at, 2.0f}}), StoreResult::Done);
    t.Add(NumberHomedAt(at, 0));
    EXPECT_NE(t.Slot(x2), at);
  });
  EXPECT_TRUE(kept.store->KeepsImages());
  EXPECT_FALSE(fresh.store->KeepsImages());
  both("X2 kept while listed, the assembly made plain, then X2 deleted", [&](StockTill& t) {
    EXPECT_FALSE(t.Delete(x2));
    t.store->ChangeItem(t.Slot(a), ItemData("NO LONGER A KIT"), false);
    EXPECT_TRUE(t.Delete(x2));
  });
  both("a chain head deleted: its successor moves into its slot", [&](StockTill& t) {
    t.Add(x3);
    EXPECT_TRUE(t.Delete(x1));
    EXPECT_EQ(t.Slot(x3), 2);
  });
  // The rebuild writes the index in an operation of the store, not from the image.
  both("a store made anew, the index rebuilt, then adds and a delete", [&](StockTill& t) {
    t.MakeStore();
    t.Add("ZZZ9");
    t.Add(x1);  // after a key that sorts after its own
    const std::string before = t.files.folder.Read(kStockIndexFileName);
    t.store->RebuildStockIndex();
    EXPECT_NE(t.files.folder.Read(kStockIndexFileName), before);
    t.Add(z1);
    t.Add(z2);
    EXPECT_TRUE(t.Delete(x3));  // the head at slot 2: its successor moves in, entries move down
    EXPECT_NE(t.store->ItemAt(2).Status(), 254);
  });
  EXPECT_TRUE(kept.store->KeepsImages());
  // A gap in the entries, freed while no store was there: the next add fills it, and the
  // entries after it are the index's again.
  both("an entry freed through another file, then a store made anew and adds", [&](StockTill& t) {
    t.store.reset();
    t.WriteEntry(2, StockIndexEntry::Empty());
    t.MakeStore();
    t.Add(x3);
    t.Add(NumberHomedAt(4, 0));
  });
  // Another program writing while this one let the folder go: a second entry naming Z1's slot,
  // after the end. The add into that slot once Z1 is gone takes out both.
  both(
      "an entry doubled by another program, then an add into its slot and a delete",
      [&](StockTill& t) {
        t.lock.reset();
        {
          StockIndexEntry twin = t.files.EntryAt(1);
          twin.SetSlot(static_cast<float>(t.Slot(z1)));
          const std::string index = t.files.folder.Read(kStockIndexFileName);
          std::uint64_t end = 0;
          while (static_cast<std::uint8_t>(index[end]) != 254) end += StockIndexEntry::kLength;
          FileStorage(t.files.inst.dir.PathOf(kStockIndexFileName), false).WriteAt(end, twin.bytes);
        }
        if (&t == &kept) t.lock = std::make_unique<FolderLock>(t.files.inst.dir);
        const std::int64_t was = t.Slot(z1);
        EXPECT_TRUE(t.Delete(z1));
        EXPECT_EQ(t.Add(NumberHomedAt(was, 0, "P")), was);
        t.Add(z1);
        t.Add(x2);
        EXPECT_TRUE(t.Delete(x3));
      });
  // A component record rewritten by its own operation, then re-pointed from the image when the
  // item it names moves.
  both("a component changed, then the item it names moved by an add", [&](StockTill& t) {
    std::string away;
    for (const std::string& n : {x1, x2, a, z1, z2})
      if (t.Slot(n) != StockHomeSlot(n, StockTill::Caps())) away = n;
    ASSERT_FALSE(away.empty());
    const std::int64_t box = t.Add("BOX", testing::AssemblyData("BOX"));
    ASSERT_EQ(t.store->AddComponents(box, {{away, t.Slot(away), 1.0f}}), StoreResult::Done);
    const std::int64_t record = t.store->Components(t.store->ItemAt(box)).front().record;
    t.store->ChangeComponent(record, {away, t.Slot(away), 3.0f});
    const std::int64_t was = t.Slot(away);
    t.Add(NumberHomedAt(was, 0, "M"));
    EXPECT_NE(t.Slot(away), was);
  });
  // The head of the chain from slot 2 deleted, by a store over a file system whose first write
  // fails: the commit failed after the index (and the moved item's component) were edited in
  // the images; the files never saw it.
  both("a delete that failed at its commit, then the delete", [&](StockTill& t) {
    const std::string head = TrimRight(t.store->ItemAt(2).StockNumber());
    ASSERT_EQ(t.store->ItemAt(2).NextFlag(), 0);  // with a successor to move in
    const std::string before = t.files.AllBytes();
    {
      Installation faulty = t.files.inst;
      faulty.dir.SetFileSystem(std::make_shared<FaultyFileSystem>(FaultKind::FailOnce, 1));
      t.store.reset();
      StockStore store(faulty);
      EXPECT_THROW(store.DeleteItem(2), DiskError);
    }
    EXPECT_EQ(t.files.AllBytes(), before);
    t.MakeStore();
    EXPECT_TRUE(t.Delete(head));
    t.Add(head);
  });
  EXPECT_TRUE(kept.store->KeepsImages());
}

}  // namespace
}  // namespace shelfward
