/*
 * Runs the stock list, reorder list and inventory summary against a scripted console and checks
 * the exact rows they put on the screen and the lines they print. A test adds items, lots and
 * locations to the store first, then hands a string of keys to a helper, which queues them and
 * runs one list to its end. The script and the expected layout therefore belong together: one page
 * or question more or less changes the number of keys needed. Screen expectations use rows and
 * columns counted from 1, while printed lines are indexed from 0. In the scripts, Enter at the
 * output question chooses the screen and P the printer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/script_backend.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_test_bench.h"
#include "stock/stock_test_files.h"
#include "values/bytes.h"

namespace shelfward {
namespace {

using testing::ItemData;
using testing::StockFiles;

struct Lists : testing::StockBench {
  // The capacities can be replaced because the paging tests need more stock slots than the small
  // default set.
  explicit Lists(Capacities caps = testing::SmallStockCapacities()) : StockBench(caps) {}
  // The keys are queued before the list starts, since it asks for them while it runs. A key left
  // over means that the list ended earlier, or asked fewer questions, than the script expects, so
  // the test fails even if the screen looks right.
  template <class Run>
  void Keys(std::string_view keys, Run run) {
    backend.Type(keys);
    run();
    EXPECT_FALSE(backend.KeysLeft()) << "keys left after the list";
  }
  void Inventory(std::string_view keys) {
    // The menu takes its wait for a key as a callback. Passing the console's own wait lets the
    // same script answer those waits too.
    Keys(keys, [&] { InventoryListMenu(con, files.inst, [&] { return con.WaitKey(); }); });
  }
  void Reorder(std::string_view keys) {
    Keys(keys, [&] { ReorderList(con, files.inst); });
  }
  void Summary(std::string_view keys) {
    Keys(keys, [&] { InventorySummary(con, files.inst); });
  }
  // Reads the screen as it stands after the run, with trailing blanks cut, so an expected row need
  // not be padded to 80 columns and an empty row compares equal to "".
  std::string Row(int row) const { return TrimRight(con.screen().RowText(row)); }
  // No test here prints more than once, so the line indexes used below count from the top of that
  // single list.
  std::vector<std::string> Printed() const { return backend.PrinterLines(); }
  // The printed lines that start with `prefix`.
  std::vector<std::string> PrintedStarting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : Printed())
      if (l.starts_with(prefix)) out.push_back(TrimRight(l));
    return out;
  }
};

TEST(InventoryList, ThreeItemsAPageAndEscapeReturns) {
  Lists l;
  for (std::string_view n : {"1", "2", "3", "4"})
    l.Add(n, ItemData(std::string("ITEM ") + std::string(n)));
  l.Inventory("1{ENTER}{ESC}");
  const ScriptBackend& b = l.backend;
  EXPECT_TRUE(b.Showed(1, 1, "                          STOCK LIST BY STOCK NUMBER"));
  // An item takes six rows, so three items start on rows 5, 11 and 17. The rule closes an item
  // five rows below its start: row 10 for the first, while the third's would fall on row 22, which
  // must stay free of it.
  EXPECT_TRUE(b.Showed(5, 1, "1          ITEM 1"));
  EXPECT_TRUE(b.Showed(11, 1, "2          ITEM 2"));
  EXPECT_TRUE(b.Showed(17, 1, "3          ITEM 3"));
  EXPECT_TRUE(b.Showed(10, 1, std::string(80, '_')));
  EXPECT_FALSE(b.Showed(22, 1, "_"));
  EXPECT_FALSE(b.Showed(5, 1, "4"));  // Escape before the second page
  EXPECT_EQ(l.con.screen().WindowTop(), 1);
}

TEST(InventoryList, UnknownUnitNotListedOnScreenEachOnPaper) {
  Lists l;
  StockRecord data = ItemData("ODD UNIT", 2);
  // A code outside '1' to '7' has no unit name. The screen then says NOT LISTED, whereas the
  // printed list falls back to EACH, and both wordings are pinned here.
  data.SetUnitCode('Z');
  const std::int64_t slot = l.Add("U1", data);
  l.store.AddLocations(slot, "U1", {{"SHELF 9", 3}});
  l.Inventory("1{ENTER}{ENTER}");
  EXPECT_EQ(l.Row(8), "LOCATION: SHELF 9");
  EXPECT_EQ(l.Row(9), "UNIT OF MEASURE: NOT LISTED");
  EXPECT_EQ(l.Row(5),
            "U1         ODD UNIT                        1-UP                             0");
  EXPECT_EQ(l.Row(6), "                                          $2.00");
  EXPECT_TRUE(l.backend.Showed(11, 1, "PRESS ANY KEY TO CONTINUE"));

  l.Inventory("1P{ENTER}");
  const auto lines = l.Printed();
  ASSERT_EQ(lines.size(), 10u);  // the form feed ends the last
  EXPECT_EQ(lines[0], "                          STOCK LIST BY STOCK NUMBER");
  EXPECT_EQ(TrimRight(lines[4]),
            "U1       ODD UNIT                       1 - UP                             0");
  EXPECT_EQ(TrimRight(lines[5]), "                                      $    2.00");
  EXPECT_EQ(TrimRight(lines[6]), "PRICE IS EACH");
  EXPECT_EQ(TrimRight(lines[7]), "LOCATION: SHELF 9");
  EXPECT_EQ(lines[8], std::string(80, '_'));
  EXPECT_TRUE(l.backend.Printed().ends_with("\f"));
}

TEST(InventoryList, PrintedInStockNumberOrderReadsTheIndexAsItStands) {
  Lists l;
  for (std::string_view n : {"100", "99", "A", "-5"})
    l.Add(n, ItemData(std::string("N") + std::string(n)));
  // Four items at three a page make two pages: the first Enter picks the screen, the second turns
  // the page and the third ends the list.
  l.Inventory("2{ENTER}{ENTER}{ENTER}");  // the screen list rebuilds the index
  l.Add("B", ItemData("NB"));             // appended after the sorted entries
  const std::int64_t gone = l.store.FindItem("99")->slot;
  l.store.DeleteItem(gone);  // its entry stays; its free slot is passed over
  l.Inventory("2P{ENTER}");
  std::vector<std::string> numbers;
  // Picks out the item lines: the descriptions in this test start with N at index 9, and the stock
  // number stands before it. The length test must come first, as it guards the indexing of short
  // lines.
  for (const std::string& line : l.Printed())
    if (line.size() > 9 && line[9] == 'N' && line[0] != ' ')
      numbers.push_back(Trim(line.substr(0, 8)));
  // This is not plain text order, which would put -5 and 100 ahead of A. B is last because its
  // entry was appended after the rebuild, and 99 is missing because its item was deleted.
  EXPECT_EQ(numbers, (std::vector<std::string>{"A", "-5", "100", "B"}));
}

// A row as the list lays it out: each text at its column, blanks between, trailing blanks cut.
std::string Laid(std::initializer_list<std::pair<int, std::string_view>> texts) {
  std::string row(80, ' ');
  // Columns count from 1, hence the subtraction. Each text replaces as many blanks as it is long,
  // so the row stays 80 wide as long as no text runs past column 80.
  for (const auto& [col, text] : texts)
    row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  return TrimRight(row);
}

TEST(InventoryList, OneTwoAndThreeBreaksShowTheirRangesOnly) {
  Lists l;
  const float breaks[] = {10, 20, 30};
  const float prices[] = {5, 4, 3, 2};
  for (char n : {'1', '2', '3'}) {
    StockRecord data = ItemData("BREAKS");
    data.SetBreakCount(n);
    for (int i = 1; i <= n - '0'; ++i) data.SetBreak(i, breaks[i - 1]);
    // A count of n breaks needs n + 1 prices, the last one open-ended. For N2 the breaks 10 and 20
    // give 1 to 9 at $5, 10 to 19 at $4 and 20 up at $3.
    for (int i = 1; i <= n - '0' + 1; ++i) data.SetPrice(i, prices[i - 1]);
    l.Add(std::string("N") + n, data);
  }
  l.Inventory("1{ENTER}{ESC}");  // the first page stays on the screen
  const std::pair<int, std::string> rows[] = {
      // One break: two ranges on the first row, their prices below, nothing more.
      {5, Laid({{1, "N1"}, {12, "BREAKS"}, {44, "1-"}, {46, " 9 "}, {57, " 10 - UP"}, {77, "0"}})},
      {6, Laid({{43, "$5.00"}, {57, "$4.00"}})},
      {8, "LOCATION:"},
      {9, "UNIT OF MEASURE: EACH"},
      // Two breaks: the third range and its price on rows r+3 and r+4.
      {11, Laid({{1, "N2"}, {12, "BREAKS"}, {44, "1-"}, {46, " 9 "}, {57, " 10 - 19"}, {77, "0"}})},
      {12, Laid({{43, "$5.00"}, {57, "$4.00"}})},
      {14, Laid({{1, "LOCATION:"}, {42, " 20 -UP"}})},
      {15, Laid({{1, "UNIT OF MEASURE: EACH"}, {43, "$3.00"}})},
      // Three breaks: the third and fourth ranges beside each other.
      {17, Laid({{1, "N3"}, {12, "BREAKS"}, {44, "1-"}, {46, " 9 "}, {57, " 10 - 19"}, {77, "0"}})},
      {18, Laid({{43, "$5.00"}, {57, "$4.00"}})},
      {20, Laid({{1, "LOCATION:"}, {42, " 20 - 29"}, {56, " 30  - UP"}})},
      {21, Laid({{1, "UNIT OF MEASURE: EACH"}, {43, "$3.00"}, {57, "$2.00"}})},
  };
  // Whole rows are compared, so a range or price shown beyond the item's break count fails the
  // test as surely as a missing one.
  for (const auto& [row, text] : rows) EXPECT_EQ(l.Row(row), text) << "row " << row;
}

TEST(InventoryList, FourBreaksShowEveryPriceAndRange) {
  Lists l;
  StockRecord data = ItemData("FOUR BREAKS", 5);
  data.SetBreakCount('4');
  const float breaks[] = {10, 20, 30, 40};
  const float prices[] = {5, 4.5f, 4, 3.5f, 3};
  for (int i = 1; i <= 4; ++i) data.SetBreak(i, breaks[i - 1]);
  for (int i = 1; i <= 5; ++i) data.SetPrice(i, prices[i - 1]);
  l.Add("F4", data);
  l.Inventory("1{ENTER}{ENTER}");
  EXPECT_EQ(l.Row(5),
            "F4         FOUR BREAKS                     1- 9          10 - 19            0");
  EXPECT_EQ(l.Row(6), "                                          $5.00         $4.50");
  EXPECT_EQ(l.Row(8),
            "LOCATION:                                 20 - 29       30 - 39       40 -UP");
  EXPECT_EQ(l.Row(9),
            "UNIT OF MEASURE: EACH                     $4.00         $3.50         $3.00");

  // The lower-case p must choose the printer just as P does.
  l.Inventory("1p{ENTER}");
  const auto lines = l.Printed();
  // One line more than the ten of the item without breaks: the paper has two price columns, so the
  // fifth price gets a line of its own at index 8, ahead of the closing rule.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(TrimRight(lines[4]),
            "F4       FOUR BREAKS                    1 - 9          10   - 19           0");
  EXPECT_EQ(TrimRight(lines[5]),
            "                                      $    5.00        $    4.50");
  EXPECT_EQ(TrimRight(lines[6]),
            "PRICE IS EACH                         20   - 29        30   - 39");
  EXPECT_EQ(TrimRight(lines[7]),
            "LOCATION:                             $    4.00        $    3.50");
  EXPECT_EQ(TrimRight(lines[8]), "PRICE 5   40   - UP                   $    3.00");
}

TEST(ReorderList, AtTheLevelIsListedAboveItIsNot) {
  Lists l;
  StockRecord at_level = ItemData("AT LEVEL");
  at_level.SetReorderLevel(5);
  const std::int64_t a = l.Add("R1", at_level);
  // The fourth argument is the lot's quantity. R1 has 5 on hand against a level of 5 and is due;
  // R2 has 6 against 5 and is not. R3 is due as well, since 0 does not exceed 0.
  l.store.AddLot(a, "R1", 1, 5, 1);
  StockRecord above = ItemData("ABOVE");
  above.SetReorderLevel(5);
  const std::int64_t b = l.Add("R2", above);
  l.store.AddLot(b, "R2", 1, 6, 1);
  l.Add("R3", ItemData("NO LOTS"));  // level 0, quantity 0

  l.Reorder("{ENTER}{ENTER}");
  EXPECT_EQ(l.Row(1), "                             REORDER LIST");
  EXPECT_EQ(l.Row(4), " R1            AT LEVEL                                     5");
  EXPECT_EQ(l.Row(5), " R3            NO LOTS                                      0");
  EXPECT_EQ(l.Row(6), "");
  EXPECT_EQ(l.Row(23), "NO MORE RECORDS");
  EXPECT_EQ(l.Row(24), "PRESS RETURN TO CONTINUE");

  l.Reorder("p{ENTER}");
  const auto lines = l.Printed();
  ASSERT_EQ(lines.size(), 6u);
  // The first column on paper is the item's slot in the stock file, where the screen shows the
  // stock number.
  EXPECT_EQ(TrimRight(lines[3]),
            "        " + std::to_string(a) + "       AT LEVEL                            5");
  EXPECT_TRUE(lines[4].starts_with("        " + std::to_string(l.store.FindItem("R3")->slot)));
}

// Enough slots for more than a page of items.
Capacities PagesOfItems() {
  Capacities caps = testing::SmallStockCapacities();
  caps.StockSlots = 40;
  return caps;
}

TEST(ReorderList, EighteenLinesAPageEscapeEndsAnyOtherKeyGoesOn) {
  Lists l(PagesOfItems());
  for (int n = 1; n <= 19; ++n) l.Add("R" + std::to_string(n), ItemData("NO LOTS"));  // all due
  l.Reorder("{ENTER}{ESC}");
  // Rows 4 to 21 are the eighteen lines of a full page; row 22 must stay empty.
  for (int row = 4; row <= 21; ++row) EXPECT_NE(l.Row(row), "") << row;
  EXPECT_EQ(l.Row(22), "");
  // Checked before the second run, which does end with this notice on row 23.
  EXPECT_FALSE(l.backend.Showed(23, 1, "NO MORE RECORDS"));
  // The x turns the page, and the last Enter answers the closing notice.
  l.Reorder("{ENTER}x{ENTER}");
  EXPECT_NE(l.Row(4), "");  // the nineteenth on a page of its own
  EXPECT_EQ(l.Row(5), "");
  EXPECT_EQ(l.Row(23), "NO MORE RECORDS");
}

TEST(InventorySummary, FifteenLinesAPageEscapeEndsWithoutTotals) {
  Lists l(PagesOfItems());
  for (int n = 1; n <= 16; ++n) l.Add("S" + std::to_string(n), ItemData("ITEM"));
  l.Summary("2{ENTER}{ESC}");
  for (int row = 6; row <= 20; ++row) EXPECT_NE(l.Row(row), "") << row;
  EXPECT_EQ(l.Row(21), "");
  // The totals follow the last item rather than holding a fixed row, so every row from the first
  // item line down is searched.
  for (int row = 6; row <= 24; ++row) EXPECT_FALSE(l.backend.Showed(row, 1, "TOTAL")) << row;
  l.Summary("2{ENTER}x{ENTER}");
  EXPECT_NE(l.Row(6), "");  // the sixteenth item, then the totals
  EXPECT_EQ(l.Row(7), "");
  // The totals start two rows below the last item, here on row 8 after the item on row 6. The
  // items have no lots, so the value is zero.
  EXPECT_EQ(l.Row(8), "TOTAL INVENTORY VALUE     $       0.00");
  EXPECT_EQ(l.Row(22), "PRESS RETURN TO CONTINUE?");
}

TEST(ReorderList, AnEmptyStockFileSaysNoMoreRecords) {
  Lists l;
  // Even with nothing to list, the closing notice waits for the second Enter.
  l.Reorder("{ENTER}{ENTER}");
  EXPECT_EQ(l.Row(4), "");
  EXPECT_EQ(l.Row(23), "NO MORE RECORDS");
}

// --- Inventory summary --------------------------------------------------------------------------

struct SummaryFiles : Lists {
  // The quantities in lots and in locations differ on purpose, so a summary that reads the wrong
  // one is caught: S1 has 40 in lots but 4 + 1 + 6 = 11 in places, and S2 has no lots but 2 on
  // SHELF.
  SummaryFiles() {
    const std::int64_t a = Add("S1", ItemData("TWO LOTS"));
    store.AddLot(a, "S1", 1, 10, 2.00f);
    store.AddLot(a, "S1", 2, 30, 3.00f);
    store.AddLocations(a, "S1", {{"SHELF", 4}, {"BIN", 1}, {"SHELF", 6}});
    const std::int64_t b = Add("S2", ItemData("NO LOTS"));
    store.AddLocations(b, "S2", {{"SHELF", 2}});
  }
};

TEST(InventorySummary, AllItems) {
  SummaryFiles s;
  s.Summary("2{ENTER}{ENTER}");
  const ScriptBackend& b = s.backend;
  EXPECT_TRUE(b.Showed(1, 1, "                        INVENTORY SUMMARY - ALL ITEMS"));
  // The unit cost is weighted by quantity: (10 x 2.00 + 30 x 3.00) / 40 = 2.75. A plain mean of
  // the two lots would give 2.50.
  EXPECT_TRUE(b.Showed(
      6, 1, " S1              TWO LOTS                          40         2.75        110.00"));
  // The quantity comes from the lots, so the 2 on SHELF do not count here. With no lots the
  // average must come out as 0.00 instead of dividing by zero.
  EXPECT_TRUE(b.Showed(
      7, 1, " S2              NO LOTS                            0         0.00          0.00"));
  EXPECT_TRUE(b.Showed(9, 1, "TOTAL INVENTORY VALUE     $     110.00"));
  EXPECT_TRUE(b.Showed(10, 1, "TOTAL INVENTORY QUANITY            40"));
  EXPECT_TRUE(b.Showed(22, 1, "PRESS RETURN TO CONTINUE? "));
}

TEST(InventorySummary, ByLocationTypedInLowerCaseSumsTheRowsOfOnePlace) {
  SummaryFiles s;
  // The blanks around the name and its lower case must not matter: it has to match the stored
  // SHELF. This choice asks for the place first, hence one Enter more than for all items.
  s.Summary("1 shelf {ENTER}{ENTER}{ENTER}");
  const ScriptBackend& b = s.backend;
  EXPECT_TRUE(b.Showed(1, 1, "                        INVENTORY SUMMARY BY LOCATION"));
  EXPECT_TRUE(b.Showed(2, 38, "SHELF"));
  // 4 + 6 at the average cost 2.75; the item without lots at cost 0.
  EXPECT_TRUE(b.Showed(
      6, 1, " S1              TWO LOTS                          10         2.75         27.50"));
  EXPECT_TRUE(b.Showed(
      7, 1, " S2              NO LOTS                            2         0.00          0.00"));
  EXPECT_TRUE(b.Showed(9, 1, "TOTAL INVENTORY VALUE     $      27.50"));
  // 10 of S1 and 2 of S2; the one in BIN is left out.
  EXPECT_TRUE(b.Showed(10, 1, "TOTAL INVENTORY QUANITY            12"));
}

TEST(InventorySummary, APlaceNoItemHas) {
  SummaryFiles s;
  s.Summary("1attic{ENTER}{ENTER}{ENTER}");
  EXPECT_TRUE(s.backend.Showed(7, 1, "NO RECORDS FOUND"));
  // On paper a place without items still gets its totals, both zero.
  s.Summary("1attic{ENTER}P{ENTER}");
  EXPECT_EQ(s.PrintedStarting("TOTAL"),
            (std::vector<std::string>{"TOTAL INVENTORY VALUE            0.00",
                                      "TOTAL INVENTORY QUANITY             0"}));
}

TEST(InventorySummary, OnPaper) {
  SummaryFiles s;
  s.Summary("2p{ENTER}");
  const auto lines = s.Printed();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(TrimRight(lines[0]), "                        INVENTORY SUMMARY - ALL ITEMS");
  EXPECT_EQ(TrimRight(lines[5]),
            " S1             TWO LOTS                        40        2.75       110.00");
  // Compared without trimming, so the line must end right after the amount. Unlike the screen, the
  // paper shows no dollar sign here.
  EXPECT_EQ(lines[9], "TOTAL INVENTORY VALUE          110.00");
  EXPECT_EQ(lines[10], "TOTAL INVENTORY QUANITY            40");
  EXPECT_TRUE(s.backend.Printed().ends_with("\f"));
}

}  // namespace
}  // namespace shelfward
