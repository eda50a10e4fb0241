#include "shell/actions.h"

namespace shelfward {

// The stock, point-of-sale and sales-report actions are not part of this program yet: their
// keys act as keys in no row of the menus' tables.

bool CustomerAction(Console&, const Installation&, std::string_view) { return false; }

bool StockAction(Console&, const Installation&, RecordFile&, std::string_view) { return false; }

bool SalesAction(Console&, const Installation&, std::string_view) { return false; }

bool PointOfSale(Console&, const Installation&, float&) { return false; }

}  // namespace shelfward
