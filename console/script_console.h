// The console's test kit, header only:
//
//   ScriptConsole<B>      a script back end (B: ScriptBackend or a recording subclass) at
//                         21 December 2026, 10:00, the console over it, and Run: type keys, run a
//                         dialogue, tell whether it ended or waited for a key after the script
//   RowsThatDiffer        a screen against literal rows: only the rows that differ, or nothing
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/script_backend.h"
#include "values/bytes.h"
#include "values/errors.h"

namespace shelfward::testing {

template <class Backend = ScriptBackend>
struct ScriptConsole {
  // Types `keys`, then runs `dialogue(con)`. True when it returned by itself, false when it
  // waited for a key after the script was used up (the screen then shows where it waited).
  template <class Dialogue>
  bool Run(Dialogue&& dialogue, std::string_view keys) {
    backend.Type(keys);
    try {
      dialogue(con);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  // Screen row `row` without its trailing blanks.
  std::string Row(int row) const { return TrimRight(con.screen().RowText(row)); }

  Backend backend;
  Console con{backend};
};

// Rows `first_row`, `first_row` + 1, ... of the screen against literal rows, trailing blanks
// ignored: for each row that differs, its number, the row expected and the row shown; empty
// when every row is as expected (so EXPECT_EQ(..., "") prints only the differing rows).
inline std::string RowsThatDiffer(const Screen& screen, int first_row,
                                  std::initializer_list<std::string_view> rows) {
  std::string differences;
  int row = first_row;
  for (std::string_view expected : rows) {
    const std::string shown = TrimRight(screen.RowText(row));
    if (shown != TrimRight(expected))
      differences += "\nrow " + std::to_string(row) + " expected: \"" + TrimRight(expected) +
                     "\"\nrow " + std::to_string(row) + "    shown: \"" + shown + "\"";
    ++row;
  }
  return differences;
}

}  // namespace shelfward::testing
