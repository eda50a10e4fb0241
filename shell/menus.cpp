#include "shell/menus.h"

#include <cstdio>
#include <functional>

#include "shell/actions.h"
#include "shell/menu_files.h"
#include "shell/startup.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;

void MenuColours(Console& con) { con.SetColours(kBlack, kLightGrey); }

// The lines of a menu file; a file with fewer lines than its menu reads ends the program.
std::vector<std::string> MenuLines(const Installation& inst, std::string_view file,
                                   std::size_t needed) {
  auto lines = inst.dir.ReadLines(file);
  if (lines.size() < needed)
    throw InputPastEnd("Input past end in " + std::string(file) + " (it holds " +
                       std::to_string(lines.size()) + " lines, the menu reads " +
                       std::to_string(needed) + ")");
  return lines;
}

}  // namespace

std::string MenuClockTime(const DateTime& t) {
  char rest[32];
  std::snprintf(rest, sizeof rest, ":%02d:%02d", t.minute, t.second);
  if (t.hour <= 12) {
    char hour[16];
    std::snprintf(hour, sizeof hour, "%02d", t.hour);
    return std::string(hour) + rest + " AM";
  }
  return SingleToText(static_cast<float>(t.hour - 12)) + rest + " PM";
}

std::string WaitMenuKey(Console& con, const ClockPlace& place) {
  for (;;) {
    std::string key = con.ReadKey();
    DateTime now = con.Clock();
    con.ShowAt(place.date_row, place.date_col, DateText(now));
    con.ShowAt(place.time_row, place.time_col, MenuClockTime(now));
    if (!key.empty()) return key;
    con.WaitKeyOrNextSecond();
  }
}

void ShowMainMenu(Console& con, const Installation& inst) {
  con.SetWindow(1, 24);
  MenuColours(con);
  con.ClearScreen();
  con.MoveCursor(1, 1);
  auto lines = MenuLines(inst, kMainMenuFile.name, kMainMenuWholeLines);
  for (std::size_t i = 0; i < kMainMenuWholeLines; ++i) con.ShowLine(lines[i]);
  // Nine items follow, read as comma-separated texts, shown at rows 2 to 10 from column 3.
  ItemReader items(lines, kMainMenuWholeLines);
  for (int k = 1; k <= kMainMenuItems; ++k) {
    std::string item;
    try {
      item = items.Next();
    } catch (const InputPastEnd&) {
      throw InputPastEnd("Input past end in MAINMENU.DAT (it holds fewer than 9 menu items)");
    }
    con.MoveCursor(k + 1, 3);
    con.ShowLine(item);
  }
}

void ShowMenuFile(Console& con, const Installation& inst, std::string_view file, int indent,
                  int line_count) {
  auto lines = MenuLines(inst, file, static_cast<std::size_t>(line_count));
  const std::string blanks(static_cast<std::size_t>(indent), ' ');
  for (int i = 0; i < line_count; ++i) con.ShowLine(blanks + lines[static_cast<std::size_t>(i)]);
}

void CommandShell(Console& con) {
  con.SetColours(kLightGrey, kBlack);
  con.ClearScreen();
  con.ShowLine("Type EXIT to return to SHELFWARD");
  con.RunShell();
  MenuColours(con);
}

void CloseCustomerFiles() {}

void MainMenu(Console& con, const Installation& inst, KeepbookState& state) {
  for (;;) {
    // Step 1: the whole screen is rebuilt after every action that returns.
    con.ClearScreen();
    MenuColours(con);
    ShowMainMenu(con, inst);
    for (bool redraw = false; !redraw;) {
      con.ShowAt(13, 3, "ENTER A NUMBER 1 THROUGH 5");
      std::string key = WaitMenuKey(con, kMainMenuClock);
      redraw = true;
      if (key == "1") {
        CustomerMenu(con, inst);
      } else if (key == "2") {
        StockMenu(con, inst);
      } else if (key == "3") {
        redraw = PointOfSale(con, inst, state.TaxRate);
      } else if (key == "4") {
        SalesMenu(con, inst);
      } else if (key == "5") {
        ExitProgram(con);
      } else if (key == key::kEscape) {
        CommandShell(con);
      } else {
        redraw = false;  // a key in no row: the prompt again, nothing else changes
      }
    }
  }
}

namespace {

// A sub-menu of the main menu: its file, its clock, the key that returns, how its screen is
// prepared, and what the other keys do (true: an action ran, the menu is drawn again).
struct SubMenu {
  const MenuFile& file;
  ClockPlace clock;
  std::string_view return_key;
  bool full_window;   // rows 1 to 24 as the window before the clear
  bool menu_colours;  // black on light grey after the clear
};

void RunSubMenu(Console& con, const Installation& inst, const SubMenu& menu,
                const std::function<bool(std::string_view key)>& action) {
  for (;;) {
    if (menu.full_window) con.SetWindow(1, 24);
    con.ClearScreen();
    if (menu.menu_colours) MenuColours(con);
    con.MoveCursor(menu.file.first_row, 1);
    ShowMenuFile(con, inst, menu.file.name, menu.file.indent, menu.file.line_count);
    for (bool redraw = false; !redraw;) {
      std::string key = WaitMenuKey(con, menu.clock);
      if (key == menu.return_key) return;
      if (key == key::kEscape) {
        CommandShell(con);
        redraw = true;
      } else {
        redraw = action(key);
      }
    }
  }
}

}  // namespace

void CustomerMenu(Console& con, const Installation& inst) {
  RunSubMenu(con, inst, {kCustomerMenuFile, kCustomerMenuClock, "9", false, true},
             [&](std::string_view key) { return CustomerAction(con, inst, key); });
  CloseCustomerFiles();
}

void StockMenu(Console& con, const Installation& inst) {
  // STOCK.DAT must exist; it is opened on entry and held for every stock action.
  RecordFile stock = inst.dir.OpenRecords("STOCK.DAT", 140);
  RunSubMenu(con, inst, {kStockMenuFile, kStockMenuClock, "7", true, true},
             [&](std::string_view key) { return StockAction(con, inst, stock, key); });
}

void SalesMenu(Console& con, const Installation& inst) {
  RunSubMenu(con, inst, {kSalesMenuFile, kSalesMenuClock, "7", false, false},
             [&](std::string_view key) { return SalesAction(con, inst, key); });
}

}  // namespace shelfward
