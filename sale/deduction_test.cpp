#include "sale/deduction.h"

#include <gtest/gtest.h>

#include "sale/sale_test_files.h"

namespace shelfward {
namespace {

using testing::SaleFiles;

struct Deduction : ::testing::Test, SaleFiles {
  // One line of `q` of the item at `slot`, deducted as the close of a sale does.
  void Sell(std::int64_t slot, float q) { Sell({{slot, q}}); }
  void Sell(const std::vector<std::pair<std::int64_t, float>>& sold) {
    std::vector<SaleLine> lines;
    for (auto [slot, q] : sold) {
      SaleLine l;
      l.item_slot = slot;
      l.quantity = q;
      lines.push_back(l);
    }
    SaleStockFiles files = OpenSaleStockFiles(inst.dir);
    DeductSaleLines(inst.dir, files, inst.caps, lines);
  }
  // The quantities of the item's lots in chain order.
  std::vector<float> Lots(std::int64_t slot) const {
    SaleStockFiles files = OpenSaleStockFiles(inst.dir);
    std::vector<float> q;
    for (std::int64_t n : LotRecords(files.purchases, Item(slot)))
      q.push_back(Lot(n).PurchaseQuantity());
    return q;
  }
};

TEST_F(Deduction, OldestDateNumberFirst) {
  PutItem(3, "BOLT");
  PutLots(3, 1, {{30191, 5}, {20191, 10}, {40191, 8}});
  Sell(3, 12);
  // The lot of 02/01/91 is used up and removed; 03/01/91 drops to 3; 04/01/91 is untouched.
  EXPECT_EQ(Lots(3), (std::vector<float>{3, 8}));
  EXPECT_EQ(Lot(2), PurchaseRecord::Empty());
}

TEST_F(Deduction, DateNumbersOrderByMonthFirst) {
  PutItem(3, "BOLT");
  PutLots(3, 1, {{122191, 4}, {10592, 4}});
  Sell(3, 1);
  EXPECT_EQ(Lots(3), (std::vector<float>{4, 3}));  // 01/05/92 before 12/21/91
}

TEST_F(Deduction, ExactOnHandRemovesEveryLot) {
  PutItem(3, "BOLT");
  PutLots(3, 1, {{30191, 5}, {20191, 10}, {40191, 8}});
  Sell(3, 23);
  const StockRecord item = Item(3);
  EXPECT_EQ(item.PurchaseFlag(), 254);
  EXPECT_EQ(item.PurchaseHead(), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Lot(n), PurchaseRecord::Empty()) << n;
}

TEST_F(Deduction, GoodsTakenBackGoToTheOldestLot) {
  PutItem(3, "BOLT");
  PutLots(3, 1, {{30191, 5}, {20191, 10}});
  Sell(3, -4);
  EXPECT_EQ(Lots(3), (std::vector<float>{5, 14}));
}

TEST_F(Deduction, EqualDatesTakeTheEarlierLot) {
  PutItem(3, "BOLT");
  PutLots(3, 1, {{30191, 5}, {30191, 6}});
  Sell(3, 2);
  EXPECT_EQ(Lots(3), (std::vector<float>{3, 6}));
}

TEST_F(Deduction, AssemblyTakesFromItsComponents) {
  PutItem(3, "A");
  PutLots(3, 1, {{10126, 20}});
  PutItem(4, "B");
  PutLots(4, 2, {{10126, 20}});
  PutItem(5, "KIT");
  PutLots(5, 3, {{10126, 7}});
  PutComponents(5, 1, {{3, 2}, {4, 1}});
  Sell(5, 3);
  EXPECT_EQ(Lots(3), std::vector<float>{14});
  EXPECT_EQ(Lots(4), std::vector<float>{17});
  EXPECT_EQ(Lots(5), std::vector<float>{7});  // the assembly's own lots stay
}

TEST_F(Deduction, AssemblyOfEighteenComponents) {
  std::vector<std::pair<std::int64_t, float>> parts;
  for (std::int64_t i = 0; i < 18; ++i) {
    PutItem(10 + i, "P" + std::to_string(i));
    PutLots(10 + i, 1 + i, {{10126, 10}});
    parts.push_back({10 + i, 1});
  }
  PutItem(2, "BIGKIT");
  PutComponents(2, 1, parts);
  Sell(2, 2);
  for (std::int64_t i = 0; i < 18; ++i) EXPECT_EQ(Lots(10 + i), std::vector<float>{8}) << i;
}

TEST_F(Deduction, LotsWithoutAUsableDateEndTheLineAndTouchNothingElse) {
  PutItem(3, "BOLT");
  PutLots(3, 1, {{0, 5}, {999999, 5}});
  PutItem(4, "NUT");
  PutLots(4, 3, {{10126, 5}});
  const std::string before = folder.Read("PURCHASE.DAT");
  Sell({{3, 2}, {4, 1}});
  EXPECT_EQ(Lots(3), (std::vector<float>{5, 5}));
  EXPECT_EQ(Lots(4), std::vector<float>{4});
  EXPECT_EQ(folder.Read("PURCHASE.DAT").substr(0, 2 * 67), before.substr(0, 2 * 67));
}

TEST_F(Deduction, AnItemWithoutLotsGivesNothing) {
  PutItem(3, "BOLT");
  const std::string stock = folder.Read("STOCK.DAT");
  Sell(3, 5);
  EXPECT_EQ(folder.Read("STOCK.DAT"), stock);
}

}  // namespace
}  // namespace shelfward
