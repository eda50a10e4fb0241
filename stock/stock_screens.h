// What the stock dialogues share on the screen: answers, numbers inside texts, units of
// measure, and the framed lines of the item form.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"

namespace shelfward {

// The answer to a question whose bracket was printed at (row, col), taken with the prompt "["
// written over it (for the questions whose answer is more than yes or no).
std::string AskInBracket(Console& con, int row, int col);
// A number inside a line of output: its number-to-text form and the blank that follows it.
std::string NumberShown(double value);
// A number as text with the blanks around it removed.
std::string NumberTrimmed(double value);

// Units of measure by the code character: the name on the entry form ("UNKNOWN" outside "1" to
// "7") and the label on the lists, where the code is read as a number and an unknown one shows
// "NOT LISTED" on the screen and "EACH" on paper.
std::string UnitFormName(char code);
std::string UnitListLabel(char code, bool printed);

// The numeric value of a BreakCount character (a blank or a letter counts as 0).
int BreakCountValue(char code);

// A framed row from column 1 to 80: `left`, `fill` across, `tee` at each of `tee_cols`, `right`.
void FrameRow(Console& con, int row, char left, char fill, char right,
              std::initializer_list<int> tee_cols = {}, char tee = 0);
// Blanks `width` columns of a row from `col`.
void Blank(Console& con, int row, int col, int width);

// The notices of the stock store's work, shown by the dialogue around the operation: the line
// "GETTING STOCKS" at the cursor once an add has moved a foreign record from inside its chain,
// and, before STOCK.INX is rebuilt, "NOW SORTING STOCK RECORDS...PLEASE WAIT" at row 12,
// column 20 of a cleared screen, put on the terminal at once.
void ShowGettingStocks(Console& con);
void ShowSortingStock(Console& con);

namespace frame {
inline constexpr char kHorizontal = static_cast<char>(205);
inline constexpr char kVertical = static_cast<char>(179);
inline constexpr char kTopLeft = static_cast<char>(213);
inline constexpr char kTopRight = static_cast<char>(184);
inline constexpr char kBottomLeft = static_cast<char>(212);
inline constexpr char kBottomRight = static_cast<char>(190);
inline constexpr char kLeftTee = static_cast<char>(198);
inline constexpr char kRightTee = static_cast<char>(181);
inline constexpr char kTopTee = static_cast<char>(209);
inline constexpr char kBottomTee = static_cast<char>(207);
}  // namespace frame

}  // namespace shelfward
