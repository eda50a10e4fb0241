// The line table of the point-of-sale screen: one line per item sold, with its availability
// against the item's lots (or an assembly's components), its price by the price breaks, the
// reorder warning, the confirmation, editing, and the paging over screen pages of 13 lines.
#pragma once

#include <cstddef>
#include <optional>

#include "console/console.h"
#include "sale/sale.h"
#include "stock/stock_store.h"

namespace shelfward {

// What the other lines of the sale (all but `except`, an index into sale.lines) already take
// from the item in `slot`, directly or through an assembly's components. Goods taken back
// count nothing here.
float TakenByOtherLines(const StockStore& store, const Sale& sale, std::int64_t slot,
                        std::optional<std::size_t> except);

// The quantity of the item still there for this line: its on-hand quantity less what the other
// lines take.
float AvailableForLine(const StockStore& store, const Sale& sale, std::int64_t slot,
                       const StockRecord& item, std::optional<std::size_t> except);

// Whether every component of `assembly` covers `q` assemblies, after what the other lines take
// from it. On a shortage the message with the number of assemblies that can be made is shown
// for 5 seconds and false is returned.
bool AssemblyAvailability(Console& con, const StockStore& store, const Sale& sale,
                          const StockRecord& assembly, float q, std::optional<std::size_t> except);

// Runs the line table until "N" at the stock-number prompt or the 30th accepted line. Output
// is confined to rows 6 to 21 meanwhile (the window stays so on return).
void EnterSaleLines(Console& con, StockStore& store, Sale& sale, float tax_rate);

}  // namespace shelfward
