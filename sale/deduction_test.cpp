/*
 * Sells from stock files in a test folder and checks what is left in the lots. Each test adds
 * items and lots, calls Sell once and reads the files back, either as the quantities along an
 * item's chain or as single lot records. Lots are given as pairs of date number and quantity.
 */
#include "sale/deduction.h"

#include <gtest/gtest.h>

#include "sale/sale_test_files.h"

namespace shelfward {
namespace {

using testing::SaleFiles;

// The test framework builds a new fixture for each test, so lot records count from 1 again, in the
// order the lots were added.
struct Deduction : ::testing::Test, SaleFiles {
  // Lines of (item slot, quantity), deducted as the close of a sale does.
  void Sell(const std::vector<std::pair<std::int64_t, float>>& sold) {
    std::vector<SaleLine> lines;
    for (auto [slot, q] : sold) {
      SaleLine l;
      l.item_slot = slot;
      l.quantity = q;
      lines.push_back(l);
    }
    StockStore store(con, inst);
    DeductSaleLines(inst.dir, store, lines);
  }
};

TEST_F(Deduction, OldestDateNumberFirst) {
  const auto bolt = AddItem("BOLT");
  AddLots(bolt, {{30191, 5}, {20191, 10}, {40191, 8}});
  Sell({{bolt, 12}});
  // The lot of 02/01/91 is used up and removed; 03/01/91 drops to 3; 04/01/91 is untouched.
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{3, 8}));
  EXPECT_EQ(Lot(2), PurchaseRecord::Empty());
}

TEST_F(Deduction, DateNumbersOrderByMonthFirst) {
  const auto bolt = AddItem("BOLT");
  // As numbers, 10592 is below 122191, although the date it stands for is later.
  AddLots(bolt, {{122191, 4}, {10592, 4}});
  Sell({{bolt, 1}});
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{4, 3}));  // 01/05/92 before 12/21/91
}

TEST_F(Deduction, ExactOnHandRemovesEveryLot) {
  const auto bolt = AddItem("BOLT");
  AddLots(bolt, {{30191, 5}, {20191, 10}, {40191, 8}});
  // 23 is exactly 10 + 5 + 8, taken in that order. An item left without lots has PurchaseFlag 254
  // and head 0.
  Sell({{bolt, 23}});
  const StockRecord item = Item(bolt);
  EXPECT_EQ(item.PurchaseFlag(), 254);
  EXPECT_EQ(item.PurchaseHead(), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Lot(n), PurchaseRecord::Empty()) << n;
}

TEST_F(Deduction, GoodsTakenBackGoToTheOldestLot) {
  const auto bolt = AddItem("BOLT");
  AddLots(bolt, {{30191, 5}, {20191, 10}});
  // The lot numbered 20191 grows from 10 to 14; no lot is added.
  Sell({{bolt, -4}});
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{5, 14}));
}

TEST_F(Deduction, EqualDatesTakeTheEarlierLot) {
  const auto bolt = AddItem("BOLT");
  AddLots(bolt, {{30191, 5}, {30191, 6}});
  Sell({{bolt, 2}});
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{3, 6}));
}

TEST_F(Deduction, AssemblyTakesFromItsComponents) {
  const auto a = AddItem("A");
  AddLots(a, {{10126, 20}});
  const auto b = AddItem("B");
  AddLots(b, {{10126, 20}});
  const auto kit = AddItem("KIT");
  AddLots(kit, {{10126, 7}});
  AddComponents(kit, {{a, 2}, {b, 1}});
  // Three kits take 2 x 3 = 6 from the first component and 1 x 3 = 3 from the second.
  Sell({{kit, 3}});
  EXPECT_EQ(LotQuantities(a), std::vector<float>{14});
  EXPECT_EQ(LotQuantities(b), std::vector<float>{17});
  EXPECT_EQ(LotQuantities(kit), std::vector<float>{7});  // the assembly's own lots stay
}

TEST_F(Deduction, AssemblyOfEighteenComponents) {
  std::vector<std::pair<std::int64_t, float>> parts;
  for (int i = 0; i < 18; ++i) {
    const auto part = AddItem("P" + std::to_string(i));
    AddLots(part, {{10126, 10}});
    parts.push_back({part, 1});
  }
  const auto kit = AddItem("BIGKIT");
  AddComponents(kit, parts);
  Sell({{kit, 2}});
  for (auto [part, need] : parts) EXPECT_EQ(LotQuantities(part), std::vector<float>{8});
}

TEST_F(Deduction, TwoLinesOfOneItemNeverTakeMoreThanItsLots) {
  const auto bolt = AddItem("BOLT");
  AddLots(bolt, {{10126, 10}});
  // The first line leaves 2. The second takes those, finds no further lot and drops the remaining
  // 6, so no quantity goes below zero.
  Sell({{bolt, 8}, {bolt, 8}});
  EXPECT_EQ(Item(bolt).PurchaseFlag(), 254);
  EXPECT_EQ(Lot(1), PurchaseRecord::Empty());
}

TEST_F(Deduction, LotsWithoutAUsableDateEndTheLineAndTouchNothingElse) {
  const auto bolt = AddItem("BOLT");
  // 0 fails the lower bound and 999999 the upper one. Only this item's deduction ends; the line
  // for the nut still runs.
  AddLots(bolt, {{0, 5}, {999999, 5}});
  const auto nut = AddItem("NUT");
  AddLots(nut, {{10126, 5}});
  Sell({{bolt, 2}, {nut, 1}});
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{5, 5}));
  EXPECT_EQ(LotQuantities(nut), std::vector<float>{4});
}

TEST_F(Deduction, AnItemWithoutLotsGivesNothing) {
  const auto bolt = AddItem("BOLT");
  // Comparing the whole file shows that no byte of any record changed.
  const std::string stock = folder.Read("STOCK.DAT");
  Sell({{bolt, 5}});
  EXPECT_EQ(folder.Read("STOCK.DAT"), stock);
}

}  // namespace
}  // namespace shelfward
