// Small pieces the point-of-sale screens share: a number or an answer typed at a fixed place
// (blanking part of a row is forms/dialogue.h's BlankRow).
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"
#include "forms/dialogue.h"

namespace shelfward {

// A number typed at (row, col). Anything that is not a number shows "Redo from start" at row 21,
// column 9 and is asked again at the same place. An empty answer gives nothing when
// `empty_allowed`, else 0. Integers must lie in the 16-bit range.
std::optional<double> NumberAt(Console& con, int row, int col, NumberKind kind,
                               bool empty_allowed = false);

// The answer typed behind a prompt written at (row, col), e.g. "[" over the bracket of a
// "[N]" question (forms/dialogue.h's AskOverAt). A line of more than one item shows "Redo from
// start" at row 19, column 9 (free on every screen of the sale) and is asked again in place.
inline std::string AnswerAt(Console& con, int row, int col, std::string_view prompt) {
  return AskOverAt(con, row, col, prompt, {19, 9});
}

}  // namespace shelfward
