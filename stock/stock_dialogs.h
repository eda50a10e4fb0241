// The dialogues of the stock menu: maintenance (add, modify, delete an item) with the purchase,
// location and component dialogues it hands over to, the inventory and reorder lists, and the
// inventory summary. Each returns to the stock menu (which redraws itself). They read and write
// the stock files only through the stock store.
//
// A missing stock file ends the program (FileNotFound); a chain damaged on disk ends the
// dialogue with DamagedFile, its operation rolled back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "forms/dialogue.h"
#include "stock/stock_store.h"
#include "store/files.h"

namespace shelfward {

// Stock maintenance: add, change (the screens say MODIFY) or delete, one item per run.
void StockMaintenance(Console& con, const Installation& inst, EntryMode mode);

// The item's purchase lots: listed, then one add, a run of changes or a run of deletions.
// `typed_number` is the stock number as the clerk typed it.
void PurchaseDialog(Console& con, StockStore& store, std::string_view typed_number,
                    std::int64_t slot);
// The item's locations: listed (or offered when there are none), changed, added or deleted.
void LocationDialog(Console& con, StockStore& store, std::string_view typed_number,
                    std::int64_t slot);
// An assembly's components, as the locations.
void ComponentDialog(Console& con, StockStore& store, std::string_view typed_number,
                     std::int64_t slot);

// Stock menu choice 4: the inventory list menu, then the list on the screen or the printer.
// `wait_key` returns one key while the menu's clock line runs (date at row 18, column 20; time at
// row 18, column 50).
void InventoryListMenu(Console& con, const Installation& inst,
                       const std::function<std::string()>& wait_key);
// Stock menu choice 5: the items at or below their reorder level.
void ReorderList(Console& con, const Installation& inst);
// Stock menu choice 6: the inventory summary by location or of all items.
void InventorySummary(Console& con, const Installation& inst);

}  // namespace shelfward
