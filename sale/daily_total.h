// The day's totals on the screen and the printer: the daily sales total shown when the last sale
// of the day is declared, and the printout of the point of sale with its failure told.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "ledger/day_totals.h"

namespace shelfward {

// The daily sales total: the screen, a key, the printer question and on "Y" the same lines on
// the printer. A printer that cannot be written gets a message; nothing else changes.
void ShowDailyTotal(Console& con, const DayTotals& totals, std::string_view today);

// Prints `lines` on the printer. On a failure to write the printer the clerk is told at row
// `row` (with the reason) and waits for a key; returns whether the printout went through.
bool PrintOrTell(Console& con, const std::vector<std::string>& lines, int row);

}  // namespace shelfward
