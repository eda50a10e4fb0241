// Taking a closed sale's goods out of stock: every item's lines (for an assembly, each of its
// components) out of the purchase lots of that item, the lot with the smallest date number
// first. A lot used up is removed from its item's chain; goods taken back come back on hand.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "sale/sale_rules.h"
#include "stock/stock_store.h"
#include "store/files.h"

namespace shelfward {

// Deducts the lines of a sale closed on `today` ("mm-dd-yyyy"). The lines of one item net out
// first (5 sold and 2 taken back take 3), whether the item is sold itself or as a component of
// an assembly, and items go in the order of their first line. An ordinary item gives its own
// lots; an assembly gives QuantityRequired x quantity from each component that is still the
// item its record names (a component deleted since, its slot free or another item's, gives
// nothing); its own lots stay. An item whose AssemblyFlag is neither 254 nor 0 gives nothing.
// What comes back of an item without lots carries as its cost the refund per unit of the
// goods taken back (an assembly's refund spread evenly over its component units). The store's
// writes form one operation (joining the caller's, the close of a sale). Before the first write
// every item's net quantity is checked against what its lots hold now: NotEnoughInventory
// (nothing written) when they hold less, as when another till sold the goods meanwhile.
class NotEnoughInventory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
void DeductSaleLines(const DataDir& dir, StockStore& store, std::span<const SaleLine> lines,
                     std::string_view today);

}  // namespace shelfward
