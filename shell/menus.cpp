#include "shell/menus.h"

#include <cstdio>

#include "console/errors.h"
#include "console/numbers.h"
#include "shell/actions.h"
#include "shell/startup.h"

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
  auto lines = MenuLines(inst, "MAINMENU.DAT", 19);
  for (std::size_t i = 0; i < 19; ++i) con.ShowLine(lines[i]);
  // Nine items follow, read as comma-separated texts, shown at rows 2 to 10 from column 3.
  ItemReader items(lines, 19);
  for (int k = 1; k <= 9; ++k) {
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

void CustomerMenu(Console& con, const Installation& inst) {
  for (;;) {
    con.ClearScreen();
    MenuColours(con);
    con.MoveCursor(5, 1);
    ShowMenuFile(con, inst, "CUSTMENU.DAT", 10, 15);
    for (bool redraw = false; !redraw;) {
      std::string key = WaitMenuKey(con, kCustomerMenuClock);
      if (key == "9") {
        CloseCustomerFiles();
        return;
      }
      if (key == key::kEscape) {
        CommandShell(con);
        redraw = true;
      } else {
        redraw = CustomerAction(con, inst, key);
      }
    }
  }
}

void StockMenu(Console& con, const Installation& inst) {
  // STOCK.DAT must exist; it is opened on entry and held for every stock action.
  RecordFile stock = inst.dir.OpenRecords("STOCK.DAT", 140);
  for (;;) {
    con.SetWindow(1, 24);
    con.ClearScreen();
    MenuColours(con);
    con.MoveCursor(5, 1);
    ShowMenuFile(con, inst, "STOKMENU.DAT", 8, 12);
    for (bool redraw = false; !redraw;) {
      std::string key = WaitMenuKey(con, kStockMenuClock);
      if (key == "7") return;
      if (key == key::kEscape) {
        CommandShell(con);
        redraw = true;
      } else {
        redraw = StockAction(con, inst, stock, key);
      }
    }
  }
}

void SalesMenu(Console& con, const Installation& inst) {
  for (;;) {
    con.ClearScreen();
    con.MoveCursor(5, 1);
    ShowMenuFile(con, inst, "SALEMENU.DAT", 5, 12);
    for (bool redraw = false; !redraw;) {
      std::string key = WaitMenuKey(con, kSalesMenuClock);
      if (key == "7") return;
      if (key == key::kEscape) {
        CommandShell(con);
        redraw = true;
      } else {
        redraw = SalesAction(con, inst, key);
      }
    }
  }
}

}  // namespace shelfward
