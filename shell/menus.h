// keepbook's menus: the main menu and its three sub-menus, drawn from their menu files, each
// waiting for one key while its clock line runs, then dispatching.
#pragma once

#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/console.h"
#include "store/files.h"

namespace shelfward {

// What the whole run of keepbook holds.
struct KeepbookState {
  float TaxRate = 0;
};

// Where a menu shows its clock line.
struct ClockPlace {
  int date_row, date_col, time_row, time_col;
};
inline constexpr ClockPlace kMainMenuClock{19, 1, 19, 30};
inline constexpr ClockPlace kCustomerMenuClock{22, 17, 22, 47};
inline constexpr ClockPlace kStockMenuClock{20, 18, 20, 48};
inline constexpr ClockPlace kSalesMenuClock{20, 17, 20, 52};

// The time field of a menu's clock line: hours 0 to 12 as two digits with "AM" (so noon reads
// "12" and the hour after midnight "00"), hours 13 to 23 as h - 12 in the number form with its
// leading blank and "PM".
std::string MenuClockTime(const DateTime& t);

// Returns one key, writing the date and time fields until it comes and once more after.
std::string WaitMenuKey(Console& con, const ClockPlace& place);

void ShowMainMenu(Console& con, const Installation& inst);
// Draws `line_count` lines of a sub-menu's file from the cursor, each after `indent` blanks.
void ShowMenuFile(Console& con, const Installation& inst, std::string_view file, int indent,
                  int line_count);

// The Esc action of every menu: the user's shell, then the caller redraws its menu.
void CommandShell(Console& con);

// Does not return: its exit choice ends the program.
[[noreturn]] void MainMenu(Console& con, const Installation& inst, KeepbookState& state);
void CustomerMenu(Console& con, const Installation& inst);
void StockMenu(Console& con, const Installation& inst);
void SalesMenu(Console& con, const Installation& inst);

// The customer files are opened by each customer action and closed when it ends, so there is
// nothing left open to close; kept as the customer menu's return step.
void CloseCustomerFiles();

}  // namespace shelfward
