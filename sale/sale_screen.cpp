/*
 * Reads a number at a fixed place, looping until the text parses, fits its kind and is finite; the
 * notice stays up through the retries and is blanked on the way out.
 */
#include "sale/sale_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {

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
      // Rounded before the range check, so 32767.4 is accepted as 32767 while 32767.6 becomes
      // 32768 and is asked again.
      if (kind == NumberKind::Integer) value = std::nearbyint(*value);
      if (kind == NumberKind::Single) value = static_cast<float>(*value);
      const bool fits = kind != NumberKind::Integer || (*value >= -32768 && *value <= 32767);
      if (fits && std::isfinite(*value)) {
        if (redo_shown) BlankRow(con, 21, 9);
        return value;
      }
    }
    // The end is the last typed column, at most 79: five characters at column 37 end at 41.
    BlankRow(con, row, col,
             col + static_cast<int>(text.size()) - 1 < 79 ? col + static_cast<int>(text.size()) - 1
                                                          : 79);
    con.ShowAt(21, 9, "Redo from start");
    redo_shown = true;
  }
}

}  // namespace shelfward
