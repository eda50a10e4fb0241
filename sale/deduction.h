// Taking a closed sale's goods out of stock: every line out of the purchase lots of its item
// (for an assembly, out of the lots of each component), the lot with the smallest date number
// first. A lot used up is removed from its item's chain; goods taken back are added to a lot.
#pragma once

#include <cstdint>
#include <span>

#include "console/files.h"
#include "sale/sale_rules.h"
#include "stock/stock_store.h"

namespace shelfward {

// Takes q out of the lots of the item at `slot` (`item` is its record and follows any change
// made to it): pass after pass the lot with the smallest date number above 0 and below 999999
// (the earlier one in the chain on equal dates) gives what it holds, and is removed once empty.
// A negative q is added to that lot. Ends when q is taken, when the item has no lots left, or
// when no lot carries a usable date number (nothing more is taken for the item then).
void DeductFromLots(StockStore& store, std::int64_t slot, StockRecord& item, float q);

// Deducts lines 1 to the end in order. An ordinary item gives its own lots; an assembly gives
// QuantityRequired x quantity from each of its components' lots (its own lots stay); an item
// whose AssemblyFlag is neither 254 nor 0 gives nothing. The store's writes form one operation
// (joining the caller's, the close of a sale).
void DeductSaleLines(const DataDir& dir, StockStore& store, std::span<const SaleLine> lines);

}  // namespace shelfward
