/*
 * Turns stored values into the texts the stock dialogues show and draws the fixed parts of their
 * screens. The number and unit helpers only return values; the others work through the Console
 * they are given. Nothing is kept between calls.
 */
#include "stock/stock_screens.h"

#include <array>

#include "forms/dialogue.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

struct Unit {
  std::string_view form_name;
  std::string_view list_label;
};
// Indexed by code - '1', so the order must follow the stored codes: '3' gives entry 2, CASE.
constexpr std::array<Unit, 7> kUnits{{{"EACH", "EACH"},
                                      {"POUND", "PER POUND"},
                                      {"CASE", "PER CASE"},
                                      {"SHEET", "PER SHEET"},
                                      {"CARTON", "PER CARTON"},
                                      {"ASSEMBLY", "PER ASSEMBLY"},
                                      {"PALLET", "PER PALLET"}}};

}  // namespace

std::string AskInBracket(Console& con, int row, int col) {
  return AskLineAt(con, row, col, "[", false, {row + 1, 1});
}

// The value is narrowed to single precision first: 16777217 becomes 16777216 before it is turned
// into text.
std::string NumberShown(double value) { return SingleToText(static_cast<float>(value)) + " "; }

std::string NumberTrimmed(double value) { return Trim(SingleToText(static_cast<float>(value))); }

std::string UnitFormName(char code) {
  if (code >= '1' && code <= '7')
    return std::string(kUnits[static_cast<std::size_t>(code - '1')].form_name);
  return "UNKNOWN";
}

std::string UnitListLabel(char code, bool printed) {
  if (code >= '1' && code <= '7')
    return std::string(kUnits[static_cast<std::size_t>(code - '1')].list_label);
  return printed ? "EACH" : "NOT LISTED";
}

int BreakCountValue(char code) { return code >= '0' && code <= '9' ? code - '0' : 0; }

void FrameRow(Console& con, int row, char left, char fill, char right,
              std::initializer_list<int> tee_cols, char tee) {
  std::string line(80, fill);
  line.front() = left;
  line.back() = right;
  // Columns count from 1 and must lie in 1 to 80; written last, a tee at column 1 or 80 replaces
  // the corner.
  for (int c : tee_cols) line[static_cast<std::size_t>(c - 1)] = tee;
  con.ShowAt(row, 1, line);
}

void Blank(Console& con, int row, int col, int width) {
  // The width must not be negative: the cast would turn it into a huge length.
  con.ShowAt(row, col, std::string(static_cast<std::size_t>(width), ' '));
}

void ShowGettingStocks(Console& con) { con.ShowLine("GETTING STOCKS"); }

void ShowSortingStock(Console& con) {
  con.ClearScreen();
  con.ShowAt(12, 20, "NOW SORTING STOCK RECORDS...PLEASE WAIT");
  con.Present();
}

}  // namespace shelfward
