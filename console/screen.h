// The screen model: 25 x 80 cells, each a code-page-437 byte with a foreground colour (0-15)
// and a background colour (0-7); a cursor; the current colours; the text window (rows
// top..bottom) inside which output scrolls and which a clear empties. Rows and columns count
// from 1. The model is the single truth of what is on screen; back ends only draw it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace shelfward {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // Empties the window in the current colours; cursor to the window's top-left.
  void Clear();
  // Positions outside the screen are clamped to it.
  void MoveCursor(int row, int col);
  void SetColours(int fg, int bg);
  void SetWindow(int top, int bottom);
  // Writes bytes at the cursor in the current colours, wrapping at column 80 and scrolling the
  // window when the cursor passes its bottom row. Control characters are written as glyphs.
  void Write(std::string_view bytes);
  // Cursor to column 1 of the next row, scrolling the window at its bottom. Right after a
  // write that filled column 80 the cursor is already there, so the line end adds no row.
  void NewLine();

  // The row's 80 characters as bytes (for tests and for reading back a field).
  std::string RowText(int row) const;
  // `width` characters of a row from `col`.
  std::string Text(int row, int col, int width) const;

  // Everything as `saved` holds it (cells, cursor, colours, window), counted as a change.
  void Restore(const Screen& saved) {
    const std::uint64_t version = version_;
    *this = saved;
    version_ = version + 1;
  }

  // Counts changes; a back end redraws only when it moved.
  std::uint64_t Version() const { return version_; }

 private:
  static int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  void ScrollWindow();
  void Put(std::uint8_t ch);

  std::array<Cell, kRows * kCols> cells_;
  int row_ = 1, col_ = 1;
  int fg_ = 7, bg_ = 0;
  int top_ = 1, bottom_ = kRows;
  bool wrapped_ = false;  // the last write filled column 80 and took the cursor down
  std::uint64_t version_ = 0;
};

}  // namespace shelfward
