// The day's totals on the screen and the printer: the daily sales total shown when the last sale
// of the day is declared.
#pragma once

#include <string_view>

#include "console/console.h"
#include "ledger/day_totals.h"

namespace shelfward {

// The daily sales total: the screen, a key, the printer question and on "Y" the same lines on
// the printer (a printer that is not ready: try again or skip); nothing else changes.
void ShowDailyTotal(Console& con, const DayTotals& totals, std::string_view today);

}  // namespace shelfward
