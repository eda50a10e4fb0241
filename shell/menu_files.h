// The four menu files: where each menu shows its file, how much of it it reads, and the text an
// installation starts with. keepbook's menus read the files; setup writes them. Each file holds
// exactly the lines its menu reads, ended by CR LF.
#pragma once

#include <string>
#include <string_view>

namespace shelfward {

struct MenuFile {
  std::string_view name;
  int first_row;                  // where the first line is shown
  int indent;                     // blanks before each line
  int line_count;                 // the lines the menu reads
  const std::string_view* lines;  // the installed text, line_count lines
};

// MAINMENU.DAT: 19 whole lines shown from row 1, then 9 items shown at rows 2 to 10 from
// column 3. The program writes its prompt at row 13 from column 3 and the clock on row 19, so
// those rows stay empty; the items hold no comma (a comma would split an item in two).
inline constexpr int kMainMenuWholeLines = 19;
inline constexpr int kMainMenuItems = 9;
inline constexpr std::string_view kMainMenuLines[] = {
    "  SHELFWARD  -  INVENTORY CONTROL AND POINT OF SALE",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    // The nine items.
    "MAIN MENU",
    "---------",
    "1  CUSTOMERS: ADD - CHANGE - DELETE - LISTS AND LABELS",
    "2  STOCK: ITEMS - PURCHASES - LOCATIONS - LISTS",
    "3  POINT OF SALE",
    "4  SALES REPORTS AND INVOICE SEARCHES",
    "5  EXIT SHELFWARD",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "--------------------------------------------------------",
};
inline constexpr MenuFile kMainMenuFile{"MAINMENU.DAT", 1, 0, kMainMenuWholeLines + kMainMenuItems,
                                        kMainMenuLines};

// CUSTMENU.DAT: 15 lines shown from row 5, each after 10 blanks.
inline constexpr std::string_view kCustomerMenuLines[] = {
    "CUSTOMER MENU",
    "-------------",
    "",
    "1  ADD A CUSTOMER",
    "2  CHANGE A CUSTOMER",
    "3  DELETE A CUSTOMER",
    "4  CUSTOMER LIST BY NUMBER",
    "5  CUSTOMER LIST BY NAME",
    "6  CUSTOMER LIST BY TELEPHONE",
    "7  CUSTOMER LIST BY STATE",
    "8  CUSTOMER LIST BY ZIPCODE",
    "9  RETURN TO THE MAIN MENU",
    "",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "PRESS THE NUMBER OF YOUR CHOICE",
};
inline constexpr MenuFile kCustomerMenuFile{"CUSTMENU.DAT", 5, 10, 15, kCustomerMenuLines};

// STOKMENU.DAT: 12 lines shown from row 5, each after 8 blanks.
inline constexpr std::string_view kStockMenuLines[] = {
    "STOCK MENU",
    "----------",
    "1  ADD A STOCK ITEM",
    "2  CHANGE A STOCK ITEM",
    "3  DELETE A STOCK ITEM",
    "4  INVENTORY LISTS",
    "5  REORDER LIST",
    "6  INVENTORY SUMMARY",
    "7  RETURN TO THE MAIN MENU",
    "",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "PRESS THE NUMBER OF YOUR CHOICE",
};
inline constexpr MenuFile kStockMenuFile{"STOKMENU.DAT", 5, 8, 12, kStockMenuLines};

// SALEMENU.DAT: 12 lines shown from row 5, each after 5 blanks.
inline constexpr std::string_view kSalesMenuLines[] = {
    "SALES REPORT MENU",
    "-----------------",
    "1  DAILY SALES REPORT",
    "2  MONTHLY SALES REPORT",
    "3  YEARLY SALES REPORT",
    "4  SALES INVOICES BY NUMBER",
    "5  SALES INVOICES BY DATE",
    "6  INVOICE SEARCH BY CUSTOMER NAME",
    "7  RETURN TO THE MAIN MENU",
    "",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "PRESS THE NUMBER OF YOUR CHOICE",
};
inline constexpr MenuFile kSalesMenuFile{"SALEMENU.DAT", 5, 5, 12, kSalesMenuLines};

static_assert(std::size(kMainMenuLines) == kMainMenuWholeLines + kMainMenuItems);
static_assert(std::size(kCustomerMenuLines) == 15);
static_assert(std::size(kStockMenuLines) == 12);
static_assert(std::size(kSalesMenuLines) == 12);

inline constexpr const MenuFile* kMenuFiles[] = {&kMainMenuFile, &kCustomerMenuFile,
                                                 &kStockMenuFile, &kSalesMenuFile};

// The bytes of a menu file as an installation starts with it: each line ended by CR LF.
inline std::string InstalledMenuText(const MenuFile& menu) {
  std::string text;
  for (int i = 0; i < menu.line_count; ++i) {
    text += menu.lines[i];
    text += "\r\n";
  }
  return text;
}

}  // namespace shelfward
