#include "sale/sale_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {

void BlankRow(Console& con, int row, int col, int last) {
  if (last >= col) con.ShowAt(row, col, std::string(static_cast<std::size_t>(last - col + 1), ' '));
}

std::optional<double> NumberAt(Console& con, int row, int col, NumberKind kind,
                               bool empty_allowed) {
  bool redo_shown = false;
  for (;;) {
    con.MoveCursor(row, col);
    const std::string text = con.AskLine("", false);
    std::optional<double> value;
    if (Trim(text).empty()) {
      if (empty_allowed) {
        if (redo_shown) BlankRow(con, 21, 9);
        return std::nullopt;
      }
      value = 0.0;
    } else {
      value = ParseNumber(text);
    }
    if (value) {
      if (kind == NumberKind::Integer) value = std::nearbyint(*value);
      if (kind == NumberKind::Single) value = static_cast<float>(*value);
      const bool fits = kind != NumberKind::Integer || (*value >= -32768 && *value <= 32767);
      if (fits && std::isfinite(*value)) {
        if (redo_shown) BlankRow(con, 21, 9);
        return value;
      }
    }
    BlankRow(con, row, col,
             col + static_cast<int>(text.size()) - 1 < 79 ? col + static_cast<int>(text.size()) - 1
                                                          : 79);
    con.ShowAt(21, 9, "Redo from start");
    redo_shown = true;
  }
}

std::string AnswerAt(Console& con, int row, int col, std::string_view prompt) {
  bool redo_shown = false;
  for (;;) {
    con.MoveCursor(row, col);
    con.Show(prompt);
    const int from = con.screen().CursorCol();
    const std::string line = con.AskPlainLine("");
    if (auto item = SingleItem(line)) {
      if (redo_shown) BlankRow(con, 19, 9);
      return *item;
    }
    // More than one item: refused as line input refuses it, but asked again in its place (row
    // 19 is free on every screen of the sale).
    BlankRow(con, row, from, std::min(from + static_cast<int>(line.size()) - 1, 79));
    con.ShowAt(19, 9, "Redo from start");
    redo_shown = true;
  }
}

}  // namespace shelfward
