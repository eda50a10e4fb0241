#include "sale/deduction.h"

#include <gtest/gtest.h>

#include "sale/sale_test_files.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using testing::SaleFiles;

struct Deduction : ::testing::Test, SaleFiles {
  // Lines of (item slot, quantity), each at `unit_price`, deducted as the close of a sale on
  // 12-21-2026 does.
  void Sell(const std::vector<std::pair<std::int64_t, float>>& sold, float unit_price = 1) {
    std::vector<SaleLine> lines;
    for (auto [slot, q] : sold) {
      SaleLine l;
      l.item_slot = slot;
      l.quantity = q;
      l.unit_price = unit_price;
      l.line_total = unit_price * q;
      lines.push_back(l);
    }
    StockStore store(inst);
    DeductSaleLines(inst.dir, store, lines, "12-21-2026");
  }
  std::vector<shelfward::Lot> LotsOf(std::int64_t slot) {
    StockStore store(inst);
    return store.Lots(store.ItemAt(slot));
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
  // Refused whole (another till's sale since the lines were entered looks the same), not cut
  // to what the lots hold.
  EXPECT_THROW(Sell({{bolt, 8}, {bolt, 8}}), shelfward::NotEnoughInventory);
  EXPECT_EQ(LotQuantities(bolt), std::vector<float>{10});
  Sell({{bolt, 8}, {bolt, 2}});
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

// The lots are checked again inside the operation (another till may have sold them): an item
// without lots gives nothing and the deduction is refused like a shortage at the counter.
TEST_F(Deduction, AnItemWithoutLotsGivesNothing) {
  const auto bolt = AddItem("BOLT");
  const std::string stock = folder.Read("STOCK.DAT");
  EXPECT_THROW(Sell({{bolt, 5}}), shelfward::NotEnoughInventory);
  EXPECT_EQ(folder.Read("STOCK.DAT"), stock);
}

TEST_F(Deduction, MoreThanTheLotsHoldNowIsRefusedAndNothingIsTaken) {
  const auto nut = AddItem("NUT");
  AddLots(nut, {{122026, 3}, {122126, 2}});
  const std::string purchases = folder.Read("PURCHASE.DAT");
  try {
    Sell({{nut, 4}, {nut, 2}});
    ADD_FAILURE() << "six of five were deducted";
  } catch (const shelfward::NotEnoughInventory& e) {
    EXPECT_STREQ(e.what(), "NOT ENOUGH INVENTORY-  5 IS AVAILABLE OF NUT");
  }
  EXPECT_EQ(folder.Read("PURCHASE.DAT"), purchases);
  Sell({{nut, 5}});
  EXPECT_TRUE(LotQuantities(nut).empty());
}

// Goods taken back of an item without lots used to vanish: the customer was refunded and the
// quantity on hand stayed 0. They come back as a lot dated the sale, at the refund per unit.
TEST_F(Deduction, GoodsTakenBackOfAnItemWithoutLotsComeBackOnHand) {
  const auto bolt = AddItem("BOLT");
  Sell({{bolt, -3}}, 4.30f);
  const std::vector<shelfward::Lot> lots = LotsOf(bolt);
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_EQ(lots[0].data.PurchaseQuantity(), 3);
  EXPECT_EQ(lots[0].data.PurchaseDate(), 122126);  // 12/21/26, the day of the sale
  EXPECT_FLOAT_EQ(lots[0].data.PurchasePrice(), 4.30f);
  EXPECT_EQ(lots[0].data.StockSlotNumber(), bolt);
  EXPECT_EQ(TrimRight(lots[0].data.StockNumber()), "BOLT");
  // Lots that carry no usable date take nothing back either: the new lot joins them.
  const auto nut = AddItem("NUT");
  AddLots(nut, {{0, 5}});
  Sell({{nut, -2}}, 1.5f);
  EXPECT_EQ(LotQuantities(nut), (std::vector<float>{5, 2}));
}

// 5 then -2 of an item whose only lot held 5: the first line used the lot up, the second found
// no lot, and the item ended with none instead of 2. The lines of one item net out first.
TEST_F(Deduction, LinesOfOneItemNetOut) {
  struct Case {
    std::vector<float> lines;
    std::vector<float> left;
  };
  const std::vector<Case> cases = {
      {{5, -2}, {2}}, {{-2, 5}, {2}}, {{3, -3}, {5}}, {{-4, 1}, {8}}, {{2, 2, -1}, {2}},
  };
  for (const Case& c : cases) {
    const auto bolt = AddItem("B" + std::to_string(&c - cases.data()));
    AddLots(bolt, {{10126, 5}});
    std::vector<std::pair<std::int64_t, float>> sold;
    for (float q : c.lines) sold.push_back({bolt, q});
    Sell(sold);
    EXPECT_EQ(LotQuantities(bolt), c.left) << ::testing::PrintToString(c.lines);
  }
}

// An assembly taken back returns its components on hand, netted with the same items sold on
// their own lines; a component without lots gets a lot at its share of the refund (the
// assembly's refund spread evenly over its component units).
TEST_F(Deduction, AnAssemblyTakenBackReturnsItsComponents) {
  const auto a = AddItem("A");
  AddLots(a, {{10126, 10}});
  const auto b = AddItem("B");
  const auto kit = AddItem("KIT");
  AddComponents(kit, {{a, 2}, {b, 1}});
  Sell({{kit, -2}, {a, 1}}, 6);
  EXPECT_EQ(LotQuantities(a), std::vector<float>{13});  // 10 + 4 back - 1 sold
  const std::vector<shelfward::Lot> lots = LotsOf(b);
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_EQ(lots[0].data.PurchaseQuantity(), 2);
  EXPECT_FLOAT_EQ(lots[0].data.PurchasePrice(), 2);  // 12 refunded over 6 units
}

// With no free record in PURCHASE.DAT the goods taken back would be lost: the close fails
// whole, with the reason, and nothing is written.
TEST_F(Deduction, NoRoomForTheLotOfGoodsTakenBackFailsTheWholeDeduction) {
  const auto bolt = AddItem("BOLT");
  const auto nut = AddItem("NUT");
  AddLots(nut, {{10126, 2}});  // selling 1 of it frees no record
  const auto filler = AddItem("FILL");
  for (int n = 1; n < inst.caps.PurchaseSlots; ++n) AddLots(filler, {{10126, 1}});
  const std::string lots = folder.Read("PURCHASE.DAT");
  try {
    Sell({{nut, 1}, {bolt, -1}});
    ADD_FAILURE() << "the deduction went through";
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("PURCHASE.DAT is full"), std::string::npos);
  }
  EXPECT_TRUE(folder.Read("PURCHASE.DAT") == lots) << "PURCHASE.DAT changed";
}

// ASM-1 = 2 x CMP-1; CMP-1 deleted (before deletes of components were refused) and another
// item added in its slot: the component record still names that slot, and the sale took 2
// from the other item's lot. A component is taken only from the item its record names.
TEST_F(Deduction, AComponentWhoseSlotHoldsAnotherItemGivesNothing) {
  const auto other = AddItem("OTHER");
  AddLots(other, {{10126, 100}});
  const auto good = AddItem("CMP-2");
  AddLots(good, {{10126, 10}});
  const auto assembly = AddItem("ASM-1");
  StockStore(inst).AddComponents(assembly, {{"CMP-1", other, 2}, {"CMP-2", good, 1}});
  Sell({{assembly, 1}});
  EXPECT_EQ(LotQuantities(other), std::vector<float>{100});
  EXPECT_EQ(LotQuantities(good), std::vector<float>{9});
}

}  // namespace
}  // namespace shelfward
