// The bench's full stock shop, shared by the stock rows and the stock lists' rows.
#pragma once

#include "bench/shop.h"

namespace shelfward::bench {

// A default shop whose stock file holds 3600 random items (90 % of its 4000 slots), entered
// through the store in a random order, with STOCK.INX as the adds left it (unsorted). Built once,
// on first use; every measurement on it leaves its files as they were.
const Shop& FullStockShop();

// What no index rebuild can beat: STOCK.DAT of `inst` in one read, a stable sort in memory, the
// whole of STOCK.INX in one write.
void RebuildFloor(const Installation& inst);

}  // namespace shelfward::bench
