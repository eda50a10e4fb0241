// Small pieces the point-of-sale screens share: blanking part of a row and a number or an
// answer typed at a fixed place.
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"

namespace shelfward {

// Blanks `row` from `col` through column `last` (79 by default: writing column 80 of a
// window's bottom row would scroll it).
void BlankRow(Console& con, int row, int col, int last = 79);

// A number typed at (row, col). Anything that is not a number shows "Redo from start" at row 21,
// column 9 and is asked again at the same place. An empty answer gives nothing when
// `empty_allowed`, else 0. Integers must lie in the 16-bit range.
std::optional<double> NumberAt(Console& con, int row, int col, NumberKind kind,
                               bool empty_allowed = false);

// The answer typed behind a prompt written at (row, col), e.g. "[" over the bracket of a
// "[N]" question. A line of more than one item shows "Redo from start" at row 19, column 9 and
// is asked again at the same place.
std::string AnswerAt(Console& con, int row, int col, std::string_view prompt);

}  // namespace shelfward
