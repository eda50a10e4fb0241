/*
 * Keeps a grid of character cells and moves a cursor through it. Write passes each byte to Put,
 * which stores it and, after the last column, calls NewLine; on the window's bottom row that calls
 * ScrollWindow. Changes to cells or cursor raise version_, while SetColours only affects cells
 * written later.
 */
#include "console/screen.h"

#include <algorithm>

namespace shelfward {

Screen::Screen() { cells_.fill(Cell{}); }

void Screen::Clear() {
  for (int r = top_; r <= bottom_; ++r)
    for (int c = 1; c <= kCols; ++c)
      cells_[Index(r, c)] =
          Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  row_ = top_;
  col_ = 1;
  wrapped_ = false;
  ++version_;
}

void Screen::MoveCursor(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  wrapped_ = false;
  ++version_;
}

void Screen::SetColours(int fg, int bg) {
  fg_ = fg & 15;
  bg_ = bg & 7;
}

void Screen::SetWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  // Clamped against the new top, so top_ <= bottom_ holds: SetWindow(10, 5) gives the one-row
  // window 10..10.
  bottom_ = std::clamp(bottom, top_, kRows);
  row_ = top_;
  col_ = 1;
  wrapped_ = false;
  ++version_;
}

void Screen::ScrollWindow() {
  // Runs downward so that each row is copied up before it is overwritten.
  for (int r = top_; r < bottom_; ++r)
    for (int c = 1; c <= kCols; ++c) cells_[Index(r, c)] = cells_[Index(r + 1, c)];
  for (int c = 1; c <= kCols; ++c)
    cells_[Index(bottom_, c)] =
        Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
}

void Screen::NewLine() {
  if (wrapped_) {
    wrapped_ = false;
    return;
  }
  col_ = 1;
  if (row_ == bottom_) {
    ScrollWindow();
  } else if (row_ < kRows) {
    ++row_;
  }
  ++version_;
}

void Screen::Put(std::uint8_t ch) {
  cells_[Index(row_, col_)] =
      Cell{ch, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  if (col_ < kCols) {
    ++col_;
    wrapped_ = false;
  } else {
    wrapped_ = false;
    NewLine();
    // Set after NewLine, which would otherwise see the flag and return without moving the cursor.
    wrapped_ = true;
  }
}

void Screen::Write(std::string_view bytes) {
  for (char c : bytes) Put(static_cast<std::uint8_t>(c));
  ++version_;
}

std::string Screen::RowText(int row) const { return Text(row, 1, kCols); }

std::string Screen::Text(int row, int col, int width) const {
  std::string out;
  // Stops at column 80, so Text(1, 78, 5) returns three characters.
  for (int c = col; c < col + width && c <= kCols; ++c)
    out.push_back(static_cast<char>(cells_[Index(row, c)].ch));
  return out;
}

}  // namespace shelfward
