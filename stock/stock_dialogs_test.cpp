#include "stock/stock_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/script_backend.h"
#include "stock/stock_test_bench.h"
#include "stock/stock_test_files.h"
#include "values/bytes.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using testing::AssemblyData;
using testing::ItemData;
using testing::StockFiles;

// A stock installation, a script console and a store on the same files.
struct Dialogue : testing::StockBench {
  // Runs one dialogue on the keys; the script must be used up exactly.
  template <class Run>
  void Keys(std::string_view keys, Run run) {
    backend.Type(keys);
    run();
    EXPECT_FALSE(backend.KeysLeft()) << "keys left after the dialogue";
  }
  void Maintain(EntryMode mode, std::string_view keys) {
    Keys(keys, [&] { StockMaintenance(con, files.inst, mode); });
  }
  StockRecord Item(std::string_view number) const { return store.FindItem(number)->item; }
  std::string Row(int row) const { return TrimRight(con.screen().RowText(row)); }
  // Whether any screen presented showed `text` at (row, col).
  bool Showed(int row, int col, std::string_view text) const {
    return backend.Showed(row, col, text);
  }
};

// The keys of an edit form for a new item after its stock number: description, reorder level,
// break count, the breaks and prices, assembly and taxable answers, then "correct" and "write".
std::string NewItemForm(std::string_view breaks_and_prices, std::string_view count = "0") {
  return "WIDGET{ENTER}5{ENTER}" + std::string(count) + "{ENTER}" + std::string(breaks_and_prices) +
         "{ENTER}{ENTER}{ENTER}Y{ENTER}";
}

std::string Repeated(std::string_view keys, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += keys;
  return out;
}

TEST(StockMaintenanceAdd, FourBreaksAndFivePrices) {
  Dialogue d;
  // Unit 1, no locations, no purchases.
  d.Maintain(EntryMode::Add,
             "a1{ENTER}" +
                 NewItemForm("10{ENTER}2{ENTER}20{ENTER}1.9{ENTER}30{ENTER}1.8{ENTER}"
                             "40{ENTER}1.7{ENTER}1.6{ENTER}",
                             "4") +
                 "1{ENTER}{ENTER}");
  const StockRecord r = d.Item("A1");
  EXPECT_EQ(TrimRight(r.StockNumber()), "A1");
  EXPECT_EQ(TrimRight(r.Description()), "WIDGET");
  EXPECT_EQ(r.ReorderLevel(), 5);
  EXPECT_EQ(r.BreakCount(), '4');
  const float breaks[] = {10, 20, 30, 40};
  const float prices[] = {2, 1.9f, 1.8f, 1.7f, 1.6f};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.Break(i), breaks[i - 1]) << i;
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.Price(i), prices[i - 1]) << i;
  EXPECT_EQ(r.UnitCode(), '1');
  EXPECT_EQ(r.Taxable(), 'Y');  // Enter on a new item
  EXPECT_EQ(r.AssemblyFlag(), 254);
  EXPECT_EQ(d.store.IndexedSlots().size(), 1u);
  // The form labelled the last price from the fourth break up, and the fifth price was read at
  // row 20.
  EXPECT_TRUE(d.Showed(19, 49, "PRICE FOR 40 -UP QUANITY"));
  EXPECT_TRUE(d.Showed(16, 47, "PRICE FOR 30 - 39  QUANITY"));
  EXPECT_TRUE(d.Showed(16, 1, "UNIT OF MEASURE ENTERED IS EACH"));
}

// A count above four is asked as four breaks and five prices, but the record used to keep the
// typed character ('5', '9', or '1' for 12), which the sale reads as no breaks or one: 45 of an
// item typed with 5 sold at the first price. The count kept is the number the form asked for.
TEST(StockMaintenanceAdd, ABreakCountAboveFourKeepsTheFourTheFormAsked) {
  for (const std::string typed : {"5", "12", "99999999999"}) {
    Dialogue d;
    d.Maintain(EntryMode::Add,
               "B8{ENTER}" +
                   NewItemForm("10{ENTER}2{ENTER}20{ENTER}1.9{ENTER}30{ENTER}1.8{ENTER}"
                               "40{ENTER}1.7{ENTER}1.6{ENTER}",
                               typed) +
                   "2{ENTER}{ENTER}");
    const StockRecord r = d.Item("B8");
    EXPECT_EQ(r.BreakCount(), '4') << typed;
    EXPECT_EQ(r.Break(4), 40) << typed;
    EXPECT_EQ(r.Price(5), 1.6f) << typed;
  }
  // What is not a count of breaks lays out none, and keeps none.
  Dialogue d;
  d.Maintain(EntryMode::Add, "B9{ENTER}" + NewItemForm("3{ENTER}", "-2") + "2{ENTER}{ENTER}");
  EXPECT_EQ(d.Item("B9").BreakCount(), '0');
  EXPECT_EQ(d.Item("B9").Price(1), 3.0f);
}

// A record written with a count above four before: MODIFY shows four breaks, and rewriting it
// with the count kept (an empty answer) keeps four, not the count the sale reads as none.
TEST(StockMaintenanceModify, ACountAboveFourOnFileIsRewrittenAsTheFourShown) {
  Dialogue d;
  StockRecord data = ItemData("OLD", 2);
  data.SetBreakCount('5');
  for (int i = 1; i <= 4; ++i) data.SetBreak(i, 10.0f * static_cast<float>(i));
  d.Add("M5", data);
  EXPECT_EQ(d.Item("M5").BreakCount(), '4');  // the store keeps what the form lays out
  const std::int64_t slot = d.store.FindItem("M5")->slot;
  {
    // A record holding '5' from before (written past the store), rewritten by MODIFY.
    RecordFile stock = d.files.inst.dir.OpenRecords(kStockFileName, StockRecord::kLength);
    StockRecord r = stock.Get<StockRecord>(slot);
    r.SetBreakCount('5');
    stock.Put(slot, r);
  }
  d.Maintain(EntryMode::Change,
             "M5{ENTER}N{ENTER}" + Repeated("{ENTER}", 15) + "Y{ENTER}1{ENTER}{ENTER}");
  EXPECT_TRUE(d.Showed(16, 9, "FOURTH PRICE BREAK POINT"));
  EXPECT_EQ(d.Item("M5").BreakCount(), '4');
}

TEST(StockMaintenanceAdd, ExistingNumberAndInvalidNumbers) {
  Dialogue d;
  d.Add("A1");
  const std::string before = d.files.AllBytes();
  d.Maintain(EntryMode::Add, "A.1{ENTER}a1{ENTER}{ENTER}");
  EXPECT_TRUE(d.Showed(3, 1, "INVALID STOCK NUMBER-TRY AGAIN"));
  EXPECT_TRUE(d.Showed(3, 1, "STOCK NUMBER ALREADY EXISTS"));
  EXPECT_EQ(d.files.AllBytes(), before);
}

TEST(StockMaintenanceAdd, DecliningToWriteLeavesTheFilesAsTheyWere) {
  Dialogue d;
  const std::string before = d.files.AllBytes();
  d.Maintain(EntryMode::Add,
             "C1{ENTER}WIDGET{ENTER}{ENTER}{ENTER}3{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(d.files.AllBytes(), before);
}

TEST(StockMaintenanceAdd, AUnitKeyOutsideOneToSevenIsStoredAsTyped) {
  Dialogue d;
  d.Maintain(EntryMode::Add, "C1{ENTER}" + NewItemForm("3{ENTER}") + "x{ENTER}{ENTER}");
  EXPECT_EQ(d.Item("C1").UnitCode(), 'X');
  EXPECT_TRUE(d.Showed(16, 1, "UNIT OF MEASURE ENTERED IS    "));
}

// Deleting an item that an assembly lists says so, and keeps the item.
TEST(StockMaintenanceDelete, AComponentOfAnAssemblyIsKeptAndTheClerkTold) {
  Dialogue d;
  const std::int64_t part = d.Add("CMP-1");
  const std::int64_t slot = d.Add("ASM-1", AssemblyData("KIT"));
  d.store.AddComponents(slot, {{"CMP-1", part, 2}});
  const std::string before = d.files.AllBytes();
  d.Maintain(EntryMode::Delete, "CMP-1{ENTER}Y{ENTER}{ENTER}");
  EXPECT_TRUE(d.Showed(23, 1, "NOT DELETED - IT IS A COMPONENT OF ASM-1"));
  EXPECT_TRUE(d.Showed(24, 1, "PRESS RETURN TO CONTINUE"));
  EXPECT_EQ(d.files.AllBytes(), before);
}

TEST(StockMaintenanceModify, ZeroAndEmptyKeepTheValues) {
  Dialogue d;
  StockRecord data = ItemData("OLD NAME", 4.5f);
  data.SetBreakCount('1');
  data.SetBreak(1, 10);
  data.SetPrice(2, 4.0f);
  data.SetReorderLevel(3);
  data.SetTaxable('N');
  d.Add("M1", data);
  const StockRecord before = d.Item("M1");
  // N at "correct", then Enter / 0 everywhere, Enter at assembly and taxable, write, unit 1,
  // locations none, purchases no.
  d.Maintain(EntryMode::Change,
             "M1{ENTER}N{ENTER}{ENTER}0{ENTER}{ENTER}0{ENTER}0{ENTER}{ENTER}"
             "{ENTER}{ENTER}{ENTER}Y{ENTER}1{ENTER}{ENTER}");
  const StockRecord after = d.Item("M1");
  EXPECT_EQ(after, before);
  EXPECT_EQ(after.Taxable(), 'N');  // Enter keeps "N"
}

TEST(StockMaintenanceModify, MissingNumberOffersAnotherOne) {
  Dialogue d;
  d.Maintain(EntryMode::Change, "Z9{ENTER}N{ENTER}");
  EXPECT_TRUE(d.Showed(3, 1, "RECORD DOES NOT EXIST"));
  EXPECT_TRUE(d.Showed(4, 1, "DO YOU WANT TO MODIFY ANOTHER RECORD? Y OR N [N]"));
  // After a long invalid number neither its tail nor that of its notice is left on the rows.
  d.Maintain(EntryMode::Change, "abcdefghijklmnopqrstu{ENTER}Z9{ENTER}N{ENTER}");
  EXPECT_EQ(d.Row(2), "ENTER STOCK NUMBER ? Z9");
  EXPECT_EQ(d.Row(3), "RECORD DOES NOT EXIST");
}

TEST(StockMaintenanceModify, TheItemFormShowsTheRecord) {
  Dialogue d;
  StockRecord data = ItemData("BOLT", 0.25f);
  data.SetBreakCount('1');
  data.SetBreak(1, 100);
  data.SetPrice(2, 0.2f);
  data.SetReorderLevel(50);
  const std::int64_t slot = d.Add("B1", data);
  d.store.AddLot(slot, "B1", 10592, 40, 0.1f);
  // Enter at "correct": straight to the locations (none, declined) and the purchase offer.
  d.Maintain(EntryMode::Change, "b1{ENTER}{ENTER}{ENTER}{ENTER}");
  const ScriptBackend& b = d.backend;
  EXPECT_TRUE(b.Showed(2, 25, "INFORMATION ON STOCK NUMBER b1"));
  EXPECT_TRUE(b.Showed(5, 12, "BOLT"));
  EXPECT_TRUE(b.Showed(5, 32, "      40"));
  EXPECT_TRUE(b.Showed(5, 51, "        50"));
  EXPECT_TRUE(b.Showed(5, 72, "1"));
  EXPECT_TRUE(b.Showed(7, 49, "PRICE FOR 1- 99  QUANITY"));
  EXPECT_TRUE(b.Showed(8, 54, "$    0.2500"));
  EXPECT_TRUE(b.Showed(10, 48, "PRICE FOR 100 - UP QUANITY"));
  EXPECT_TRUE(b.Showed(11, 18, "EACH"));
  EXPECT_TRUE(b.Showed(12, 1, "\xd4\xcd\xcd"));  // the box closes on row 12 for one break
  EXPECT_TRUE(b.Showed(22, 35, "NO"));
  EXPECT_TRUE(b.Showed(23, 1, "DO YOU WANT TO MODIFY PURCHASES (CHANGE QUANITY) NOW? Y OR N [N]"));
}

TEST(StockMaintenanceModify, ADescriptionLongerThanItsFieldLeavesTheBoxWhole) {
  Dialogue d;
  StockRecord data = ItemData("BOLT");
  data.SetReorderLevel(50);
  const std::int64_t slot = d.Add("B1", data);
  d.store.AddLot(slot, "B1", 10592, 40, 0.1f);
  // The typed text runs on over the other cells of row 5; the dialogue is stopped at the
  // reorder level that follows.
  EXPECT_THROW(d.Maintain(EntryMode::Change,
                          "B1{ENTER}N{ENTER}A VERY LONG DESCRIPTION THAT RUNS PAST THE BOX{ENTER}"),
               ScriptExhausted);
  std::string row(80, ' ');
  for (int col : {1, 27, 48, 65, 80}) row[static_cast<std::size_t>(col - 1)] = '\xb3';
  row.replace(1, 25, "A VERY LONG DESCRIPTION T");  // as stored, cut to 25
  row.replace(37, 2, "40");                         // the quantity on hand, picture "########"
  row.replace(58, 2, "50");                         // the reorder level
  row[71] = '0';                                    // the break count
  EXPECT_EQ(d.con.screen().RowText(5), row);
  EXPECT_EQ(TrimRight(d.Item("B1").Description()), "BOLT");  // nothing written yet
}

TEST(StockMaintenanceModify, ANewReorderLevelCoversTheOldOne) {
  Dialogue d;
  StockRecord data = ItemData("BOLT");
  data.SetReorderLevel(5);  // shown right-justified, its digit at column 60
  d.Add("B1", data);
  // Letters first: refused, and asked again at the level's place, not on the rows below.
  EXPECT_THROW(d.Maintain(EntryMode::Change, "B1{ENTER}N{ENTER}{ENTER}abc{ENTER}7{ENTER}"),
               ScriptExhausted);
  EXPECT_EQ(d.con.screen().Text(5, 51, 10), " 7        ");
  EXPECT_TRUE(d.Showed(23, 1, "Redo from start"));
  EXPECT_EQ(d.con.screen().Text(6, 1, 2), "\xc6\xcd");  // the box's rule under row 5 is whole
  EXPECT_EQ(d.con.screen().Text(5, 65, 1), "\xb3");
}

TEST(StockMaintenanceModify, AnAssemblyTurnedPlainLosesItsComponents) {
  Dialogue d;
  const std::int64_t part = d.Add("P1");
  StockRecord kit = ItemData("KIT");
  kit.SetAssemblyFlag(0);
  const std::int64_t slot = d.Add("K1", kit);
  d.store.AddComponents(slot, {{"P1", part, 2}, {"P1", part, 3}});
  d.Maintain(EntryMode::Change,
             "K1{ENTER}N{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}N{ENTER}{ENTER}{ENTER}Y{ENTER}"
             "1{ENTER}{ENTER}");
  EXPECT_EQ(d.Item("K1").AssemblyFlag(), 254);
  EXPECT_EQ(d.Item("K1").ComponentHead(), 0);
  EXPECT_EQ(d.files.UsedRecords(kComponentFileName, ComponentRecord::kLength), 0);
}

TEST(StockMaintenanceDelete, TheCascadeLeavesNothingOfTheItem) {
  Dialogue d;
  const std::int64_t part = d.Add("P1");
  StockRecord kit = ItemData("KIT");
  kit.SetAssemblyFlag(0);
  const std::int64_t slot = d.Add("K1", kit);
  d.store.AddLot(slot, "K1", 1, 5, 1);
  d.store.AddLot(slot, "K1", 2, 6, 1);
  d.store.AddLocations(slot, "K1", {{"A", 1}, {"B", 2}});
  d.store.AddComponents(slot, {{"P1", part, 2}});
  d.Maintain(EntryMode::Delete, "k1{ENTER}y{ENTER}");
  EXPECT_FALSE(d.store.FindItem("K1"));
  EXPECT_EQ(d.files.UsedRecords(kPurchaseFileName, PurchaseRecord::kLength), 0);
  EXPECT_EQ(d.files.UsedRecords(kLocationFileName, LocationRecord::kLength), 0);
  EXPECT_EQ(d.files.UsedRecords(kComponentFileName, ComponentRecord::kLength), 0);
  EXPECT_EQ(d.store.IndexedSlots().size(), 2u);  // its index entry stays until a rebuild
}

TEST(StockMaintenanceDelete, MissingNumberAndDeclinedDeleteChangeNothing) {
  Dialogue d;
  d.Add("A1");
  const std::string before = d.files.AllBytes();
  d.Maintain(EntryMode::Delete, "Q1{ENTER}{ENTER}");
  EXPECT_TRUE(d.Showed(3, 1, "RECORD DOES NOT EXIST"));
  d.Maintain(EntryMode::Delete, "A1{ENTER}N{ENTER}");
  EXPECT_EQ(d.files.AllBytes(), before);
}

// --- Purchases ----------------------------------------------------------------------------------

TEST(PurchaseDialogue, FirstLotSecondAppendedChangeAndDeleteByDate) {
  Dialogue d;
  const std::int64_t slot = d.Add("A1");
  auto run = [&](std::string_view keys) {
    d.Keys(keys, [&] { PurchaseDialog(d.con, d.store, "a1", slot); });
  };
  run("A{ENTER}01/05/92{ENTER}2{ENTER}10{ENTER}{ENTER}{ENTER}");
  run("a{ENTER}010592{ENTER}3{ENTER}30{ENTER}{ENTER}{ENTER}");
  auto lots = d.store.Lots(d.store.ItemAt(slot));
  ASSERT_EQ(lots.size(), 2u);
  EXPECT_EQ(lots[0].data.PurchaseDate(), 10592);
  EXPECT_EQ(lots[1].data.PurchaseDate(), 15992);
  EXPECT_EQ(lots[0].record, 1);
  EXPECT_EQ(lots[1].record, 2);

  // The list shows both lots in order of entry, with the total.
  run("X{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(d.Row(5), "  01/05/92                 $     2.00                      10");
  EXPECT_EQ(d.Row(6), "  01/59/92                 $     3.00                      30");
  EXPECT_EQ(d.Row(8), "TOTAL QUANITY:  40");
  EXPECT_TRUE(d.Showed(11, 1, "INVALID ENTRY-TRY AGAIN"));

  // Change the second lot's quantity (the date typed as the plain number), then stop.
  // (A date with a comma first: asked again on its row, so the lot's rows below stay clean.)
  run("C{ENTER}01,59{ENTER}01/59/92{ENTER}N{ENTER}{ENTER}{ENTER}25{ENTER}{ENTER}{ENTER}{ENTER}");
  EXPECT_TRUE(d.Showed(5, 1, "Redo from start"));
  EXPECT_EQ(d.Row(4), "ENTER DATE TO BE CHANGED (IN THE FORM mm/dd/yy): 01/59/92");
  EXPECT_EQ(d.Row(6).substr(0, 8), "DATE:   ");
  EXPECT_EQ(d.store.Lots(d.store.ItemAt(slot))[1].data.PurchaseQuantity(), 25);
  EXPECT_EQ(d.store.Lots(d.store.ItemAt(slot))[1].data.PurchasePrice(), 3);
  // The values taken are shown in place of the answers, no old digit beside them.
  EXPECT_EQ(d.Row(7), "PRICE:                        3");
  EXPECT_EQ(d.Row(8), "QUANITY:                      25");

  // A date that is no lot's, then the first lot deleted: the second moves into its record.
  run("D{ENTER}12/31/99{ENTER}Y{ENTER}01/05/92{ENTER}N{ENTER}{ENTER}");
  EXPECT_TRUE(d.Showed(3, 1, "ENTER THE PURCHASE DATE THAT YOU WISH TO DELETE (mm/dd/yy)? "));
  lots = d.store.Lots(d.store.ItemAt(slot));
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_EQ(lots[0].record, 1);
  EXPECT_EQ(lots[0].data.PurchaseQuantity(), 25);
  run("D{ENTER}01/59/92{ENTER}N{ENTER}{ENTER}");
  EXPECT_EQ(d.store.ItemAt(slot).PurchaseFlag(), 254);
  EXPECT_EQ(d.store.ItemAt(slot).PurchaseHead(), 0);
}

// --- Locations ----------------------------------------------------------------------------------

TEST(LocationDialogue, EighteenLocationsFillTheList) {
  Dialogue d;
  const std::int64_t slot = d.Add("A1");
  std::string keys = "Y{ENTER}";
  for (int k = 1; k <= 18; ++k)
    keys += "bin" + std::to_string(k) + "{ENTER}" + std::to_string(k) + "{ENTER}";
  keys += "{ENTER}";  // PRESS RETURN TO CONTINUE after "NO MORE ROOM FOR LOCATIONS"
  d.Keys(keys, [&] { LocationDialog(d.con, d.store, "A1", slot); });
  EXPECT_TRUE(d.Showed(22, 1, "NO MORE ROOM FOR LOCATIONS"));
  const auto places = d.store.Locations(d.store.ItemAt(slot));
  ASSERT_EQ(places.size(), 18u);
  EXPECT_EQ(Trim(places[17].data.LocationText()), "BIN18");
  EXPECT_EQ(places[17].data.LocationQuantity(), 18);

  // Adding to a full list stores nothing more.
  d.Keys("N{ENTER}A{ENTER}{ENTER}", [&] { LocationDialog(d.con, d.store, "A1", slot); });
  EXPECT_EQ(d.store.Locations(d.store.ItemAt(slot)).size(), 18u);

  // A change in a full list: the dialogue rows stay on the screen (no answer on row 24, so
  // nothing scrolls) and the members they covered are listed again.
  d.Keys("N{ENTER}C{ENTER}17{ENTER}attic{ENTER}{ENTER}{ENTER}{ENTER}",
         [&] { LocationDialog(d.con, d.store, "A1", slot); });
  EXPECT_TRUE(d.Showed(19, 1, "PRESS <C> TO CHANGE , <A> TO ADD, OR <D> TO DELETE A LOCATION"));
  EXPECT_EQ(d.Row(1), "                      STOCK NUMBER A1 LOCATION DATA ENTRY");
  EXPECT_EQ(d.Row(19), " 16)               BIN16                 16                 16");
  EXPECT_EQ(d.Row(20), " 17)               ATTIC                 17                 17");
  EXPECT_EQ(d.Row(22), "NO MORE LOCATIONS");
  EXPECT_EQ(Trim(d.store.Locations(d.store.ItemAt(slot))[16].data.LocationText()), "ATTIC");
}

TEST(LocationDialogue, LettersForTheNumberBelowAFullListKeepTheListInPlace) {
  Dialogue d;
  const std::int64_t slot = d.Add("A1");
  std::vector<NewPlace> places;
  for (int k = 1; k <= 18; ++k) places.push_back({"BIN" + std::to_string(k), k});
  d.store.AddLocations(slot, "A1", places);
  d.con.SetWindow(1, 24);  // as the stock menu leaves it
  // Letters, then a number too large, then location 2 changed.
  d.Keys("N{ENTER}C{ENTER}two{ENTER}19{ENTER}2{ENTER}attic{ENTER}{ENTER}{ENTER}{ENTER}",
         [&] { LocationDialog(d.con, d.store, "A1", slot); });
  EXPECT_TRUE(d.Showed(22, 1, "ENTER LOCATION NUMBER YOU WISH TO MODIFY two"));
  EXPECT_TRUE(d.Showed(23, 1, "INVALID LOCATION NUMBER"));
  EXPECT_FALSE(d.Showed(23, 1, "Redo from start"));
  // Nothing scrolled, neither the answers to the number nor the Enter at "PRESS RETURN TO
  // CONTINUE" on row 24 after the list: the heading is on row 1, location 2 on its own row.
  EXPECT_EQ(d.Row(1), "                      STOCK NUMBER A1 LOCATION DATA ENTRY");
  EXPECT_EQ(d.Row(5), " 2)                ATTIC                 2                  2");
  EXPECT_EQ(d.Row(6), " 3)                BIN3                  3                  3");
  EXPECT_EQ(Trim(d.store.Locations(d.store.ItemAt(slot))[1].data.LocationText()), "ATTIC");
}

TEST(LocationDialogue, ChangingTheSecondOfThreeShowsTheThirdAgain) {
  Dialogue d;
  const std::int64_t slot = d.Add("A1");
  d.store.AddLocations(slot, "A1", {{"FRONT", 1}, {"BACK", 2}, {"CELLAR", 3}});
  // The first location's text changed to a long one, its quantity kept: the row keeps its
  // quantity and record number beside the text as stored.
  d.Keys("N{ENTER}C{ENTER}1{ENTER}the top shelf in the back room{ENTER}{ENTER}{ENTER}{ENTER}",
         [&] { LocationDialog(d.con, d.store, "A1", slot); });
  EXPECT_TRUE(d.Showed(4, 1, " 1)                THE TOP SHELF I       1                  1"));
  d.Keys("N{ENTER}C{ENTER}7{ENTER}2{ENTER}attic{ENTER}2.6{ENTER}{ENTER}{ENTER}",
         [&] { LocationDialog(d.con, d.store, "A1", slot); });
  EXPECT_TRUE(d.Showed(12, 1, "INVALID LOCATION NUMBER"));
  const auto places = d.store.Locations(d.store.ItemAt(slot));
  EXPECT_EQ(Trim(places[1].data.LocationText()), "ATTIC");
  EXPECT_EQ(places[1].data.LocationQuantity(), 3);
  // After the change the third location is listed again and the question asked once more.
  EXPECT_EQ(d.Row(6), " 3)                CELLAR                3                  3");
  EXPECT_EQ(d.Row(7), "NO MORE LOCATIONS");
  EXPECT_EQ(d.Row(8), "ARE THE ABOVE LOCATIONS CORRECT? Y OR N [Y]");
}

TEST(LocationDialogue, NewItemTwoLocationsThenN) {
  Dialogue d;
  const std::int64_t slot = d.Add("A1");
  d.Keys("y{ENTER}front{ENTER}4{ENTER}back{ENTER}6{ENTER}N{ENTER}{ENTER}",
         [&] { LocationDialog(d.con, d.store, "A1", slot); });
  const StockRecord item = d.store.ItemAt(slot);
  EXPECT_EQ(item.LocationFlag(), 0);
  EXPECT_EQ(item.LocationHead(), 1);
  EXPECT_EQ(d.store.Locations(item).size(), 2u);
  // Typing N at once stores nothing.
  const std::int64_t other = d.Add("B2");
  d.Keys("Y{ENTER}N{ENTER}{ENTER}", [&] { LocationDialog(d.con, d.store, "B2", other); });
  EXPECT_EQ(d.store.ItemAt(other).LocationFlag(), 254);
}

// --- Components ---------------------------------------------------------------------------------

TEST(ComponentDialogue, ANumberNotOnFileIsAskedAgain) {
  Dialogue d;
  const std::int64_t part = d.Add("P1");
  StockRecord kit = ItemData("KIT");
  kit.SetAssemblyFlag(0);
  const std::int64_t slot = d.Add("K1", kit);
  d.Keys("Y{ENTER}X9{ENTER}p1{ENTER}2{ENTER}N{ENTER}{ENTER}",
         [&] { ComponentDialog(d.con, d.store, "K1", slot); });
  EXPECT_TRUE(d.Showed(5, 1, "RECORD NOT IN STOCK-ENTER AGAIN"));
  const auto parts = d.store.Components(d.store.ItemAt(slot));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(TrimRight(parts[0].data.ComponentNumber()), "P1");
  EXPECT_EQ(parts[0].data.ComponentSlotNumber(), part);
  EXPECT_EQ(parts[0].data.QuantityRequired(), 2);

  // Deleting the only component frees it: the next run finds none.
  d.Keys("N{ENTER}D{ENTER}1{ENTER}", [&] { ComponentDialog(d.con, d.store, "K1", slot); });
  EXPECT_EQ(d.files.UsedRecords(kComponentFileName, ComponentRecord::kLength), 0);
  d.Keys("{ENTER}", [&] { ComponentDialog(d.con, d.store, "K1", slot); });
  EXPECT_TRUE(d.Showed(4, 1, "NO COMPONENTS FOR THIS ASSEMBLY LISTED"));
}

}  // namespace
}  // namespace shelfward
