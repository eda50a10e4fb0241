// The actions the menus dispatch to. Each returns true when it ran (the menu then redraws
// itself) and false for a key that is in no row of the menu's table.
#pragma once

#include <string_view>

#include "console/console.h"
#include "store/files.h"

namespace shelfward {

bool CustomerAction(Console& con, const Installation& inst, std::string_view key);
bool StockAction(Console& con, const Installation& inst, RecordFile& stock, std::string_view key);
bool SalesAction(Console& con, const Installation& inst, std::string_view key);
bool PointOfSale(Console& con, const Installation& inst, float& tax_rate);

}  // namespace shelfward
