// The stock menu's actions as the menu calls them: a chain damaged on disk ends the action with a
// report on the screen and the menu comes back; nothing hangs and nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "console/script_backend.h"
#include "forms/test_kit.h"
#include "shell/actions.h"
#include "shell/shell_test_files.h"
#include "stock/stock_store.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

Capacities StockActionCapacities() {
  Capacities caps;
  caps.StockSlots = 7;
  caps.PurchaseSlots = 10;
  caps.LocationSlots = 10;
  caps.ComponentSlots = 10;
  caps.CustomerPrimeSlots = 11;
  return caps;
}

// A new installation of small stock files in a folder of the test's own.
class StockAction : public ::testing::Test, protected testing::TestInstallation {
 protected:
  StockAction() : TestInstallation(StockActionCapacities(), "stock-action") {
    testing::WriteEmptyInstallation(inst.dir, inst.caps, "2026");
  }
};

TEST_F(StockAction, ADamagedChainIsReportedAndTheMenuReturns) {
  ScriptBackend backend;
  Console con(backend);
  {
    StockStore store(inst);
    StockRecord item = StockRecord::Empty();
    item.SetDescription("LOOPED");
    std::int64_t slot = 0;
    store.AddItem("A1", item, slot);
    store.AddLot(slot, "A1", 1, 1, 1);
    store.AddLot(slot, "A1", 2, 1, 1);
  }
  {
    // The second lot leads back to the first: a loop.
    RecordFile lots = inst.dir.OpenRecords(kPurchaseFileName, PurchaseRecord::kLength);
    PurchaseRecord second = lots.Get<PurchaseRecord>(2);
    second.SetNextFlag(0);
    second.SetNextLink(1);
    lots.Put(2, second);
  }
  const std::string before = folder.Read(kPurchaseFileName) + folder.Read(kStockFileName);
  RecordFile stock = inst.dir.OpenRecords(kStockFileName, StockRecord::kLength);
  for (std::string_view keys :
       {"2{ENTER}{ENTER}",      // the inventory summary of all items
        "{ENTER}{ENTER}",       // the reorder list on the screen
        "A1{ENTER}{ENTER}"}) {  // deleting the item: its form counts the lots
    backend.Type(keys);
    const std::string_view choice = keys.starts_with("A1")  ? "3"
                                    : keys.starts_with("2") ? "6"
                                                            : "5";
    EXPECT_TRUE(shelfward::StockAction(con, inst, stock, choice));
    EXPECT_FALSE(backend.KeysLeft()) << choice;
    EXPECT_TRUE(
        backend.Showed(10, 1, "THE STOCK FILES ARE DAMAGED - THE CHANGE UNDER WAY WAS NOT MADE"))
        << choice;
    EXPECT_TRUE(backend.Showed(12, 1, "PURCHASE.DAT is damaged")) << choice;
  }
  EXPECT_EQ(folder.Read(kPurchaseFileName) + folder.Read(kStockFileName), before);
}

TEST_F(StockAction, TheInventoryListMenuRunsItsClockAndChoiceThreeReturns) {
  ScriptBackend backend("", {2026, 12, 21, 13, 5, 9});
  Console con(backend);
  RecordFile stock = inst.dir.OpenRecords(kStockFileName, StockRecord::kLength);
  backend.Type("x{WAIT 2}3");  // a key in no row, then 3 two seconds later
  EXPECT_TRUE(shelfward::StockAction(con, inst, stock, "4"));
  EXPECT_FALSE(backend.KeysLeft());
  EXPECT_TRUE(backend.Showed(5, 30, "INVENTORY LIST MENU"));
  EXPECT_TRUE(backend.Showed(18, 20, "12-21-2026"));
  EXPECT_TRUE(backend.Showed(18, 50, " 1:05:09 PM"));
  EXPECT_TRUE(backend.Showed(18, 50, " 1:05:10 PM"));  // the clock ran while the menu waited
}

}  // namespace
}  // namespace shelfward
