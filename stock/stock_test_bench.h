// Tests: fresh stock files, a script console and a stock store on them, the start of the store,
// dialogue and list tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/script_backend.h"
#include "stock/stock_store.h"
#include "stock/stock_test_files.h"

namespace shelfward::testing {

struct StockBench {
  explicit StockBench(Capacities caps = SmallStockCapacities())
      : files(caps), con(backend), store(files.inst) {}

  // Stores an item as stock maintenance would; its slot.
  std::int64_t Add(std::string_view number, StockRecord data = ItemData("ITEM")) {
    std::int64_t slot = 0;
    EXPECT_EQ(store.AddItem(number, data, slot), StoreResult::Done) << number;
    return slot;
  }

  StockFiles files;
  ScriptBackend backend;
  Console con;
  StockStore store;
};

}  // namespace shelfward::testing
