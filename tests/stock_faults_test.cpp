// Every writing operation of the stock store, failed, run on a full disk and killed at each of
// its changes: the files are left as before the operation (or, where it completed, as after it),
// and the installation's integrity check (chains, owners, STOCK.INX) finds nothing afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "setup/check.h"
#include "setup/installation.h"
#include "stock/stock_store.h"
#include "stock/stock_test_files.h"
#include "store/testing/fault_test_kit.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

using testing::ItemData;

Capacities SmallCapacities() {
  Capacities caps = testing::SmallStockCapacities();
  caps.CustomerPrimeSlots = 11;
  caps.InvoiceSlots = 5;
  caps.SalespersonSlots = 3;
  return caps;
}

// 7 stock slots: "1" at 1 and "8" at 2 share home slot 1; "8" owns lots, a location and is a
// component of the assembly "5".
class StockFaults : public ::testing::Test {
 protected:
  StockFaults() : inst_{DataDir(folder_.path()), SmallCapacities()}, con_(backend_) {
    CreateInstallation(inst_.dir, inst_.caps, "2026");
    StockStore store(inst_);
    std::int64_t slot = 0;
    store.AddItem("1", ItemData("ONE"), slot);
    store.AddLot(slot, "1", 1, 3, 1);
    store.AddItem("8", ItemData("EIGHT"), eight_);
    store.AddLot(eight_, "8", 1, 7, 2);
    store.AddLot(eight_, "8", 2, 5, 2);
    store.AddLocations(eight_, "8", {{"BIN", 12}});
    StockRecord kit = ItemData("KIT");
    kit.SetAssemblyFlag(0);
    store.AddItem("5", kit, kit_);
    store.AddComponents(kit_, {{"8", eight_, 2}});
  }

  void Check(const std::string& what, const std::function<void(StockStore&)>& op) {
    SCOPED_TRACE(what);
    const FaultReport report = RunFaultTests(
        inst_,
        [&](const Installation& inst) {
          ScriptBackend backend;
          Console con(backend);
          StockStore store(inst);
          op(store);
        },
        {.check = [](const Installation& inst) { return CheckInstallation(inst.dir, inst.caps); }});
    EXPECT_GT(report.changes, 0);
    std::cout << report.Table(what);
  }

  TempFolder folder_{"stock-faults"};
  Installation inst_;
  ScriptBackend backend_;
  Console con_;
  std::int64_t eight_ = 0, kit_ = 0;
};

TEST_F(StockFaults, AddThatMovesAnItemWithEverythingNamingIt) {
  Check("add 2 (moves 8)", [](StockStore& s) {
    std::int64_t slot = 0;
    s.AddItem("2", ItemData("TWO"), slot);
  });
}

TEST_F(StockFaults, DeleteOfAHeadWithLotsLocationsAndComponents) {
  Check("delete 1 (8 moves into its slot)", [](StockStore& s) { s.DeleteItem(1); });
  Check("delete the assembly", [this](StockStore& s) { s.DeleteItem(kit_); });
}

// Each check starts from the state the one before it left.
TEST_F(StockFaults, ChainAppendsAndChanges) {
  Check("add a lot", [this](StockStore& s) { s.AddLot(eight_, "8", 3, 1, 1); });
  Check("add three locations", [this](StockStore& s) {
    s.AddLocations(eight_, "8", {{"A", 1}, {"B", 2}, {"C", 3}});
  });
  Check("add components", [this](StockStore& s) {
    s.AddComponents(kit_, {{"1", 1, 1}, {"8", eight_, 4}});
  });
  Check("assembly made plain",
        [this](StockStore& s) { s.ChangeItem(kit_, s.ItemAt(kit_), false); });
  Check("release the first lot",
        [this](StockStore& s) { s.ReleaseLot(eight_, s.ItemAt(eight_).PurchaseHeadSlot()); });
}

TEST_F(StockFaults, ReleaseOfTheOnlyComponent) {
  Check("release the only component",
        [this](StockStore& s) { s.ReleaseComponent(kit_, s.ItemAt(kit_).ComponentHeadSlot()); });
}

TEST_F(StockFaults, IndexRebuild) {
  Check("rebuild the index", [](StockStore& s) { s.RebuildStockIndex(); });
}

}  // namespace
}  // namespace shelfward
