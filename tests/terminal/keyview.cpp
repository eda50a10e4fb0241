// keyview: a small program for the real-terminal tests. It draws a few code-page glyphs in a
// few colours and a running clock, then shows each key it receives as its bytes in hex, one
// line per key, until "q". Other keys with a job of their own:
//   p  prints the line "PRINTED" (to LPT1 in the current folder)
//   s  runs the command shell
//   e  fails with an exception ("a failure for the test")
//   z  ends at once with status 3
#include <cstdio>
#include <stdexcept>
#include <string>

#include "program/program.h"

namespace {

std::string Hex(const std::string& key) {
  std::string out;
  for (unsigned char c : key) {
    char buf[4];
    std::snprintf(buf, sizeof buf, " %02X", c);
    out += buf;
  }
  return out;
}

void Body(shelfward::Console& con) {
  con.SetColours(0, 7);
  con.ClearScreen();
  con.ShowAt(1, 1, "KEYVIEW - press keys, q ends");
  con.SetColours(14, 1);  // yellow on blue: the corners of a double box
  con.ShowAt(2, 1, "\xC9\xBB\xC8\xBC");
  con.SetColours(14, 0);  // the sun
  con.ShowAt(3, 1, "\x0F");
  con.SetColours(7, 0);  // a code-0 cell between brackets
  con.ShowAt(4, 1, std::string("[") + '\0' + "]");
  con.SetColours(12, 4);  // light red on red, light grey on black
  con.ShowAt(5, 1, "RED");
  con.SetColours(7, 0);
  con.SetWindow(7, 24);
  int count = 0;
  for (;;) {
    const int row = con.screen().CursorRow();
    const int col = con.screen().CursorCol();
    con.ShowAt(25, 1, con.Today() + " " + con.Now());
    con.MoveCursor(row, col);
    con.WaitKeyOrNextSecond();
    const std::string key = con.ReadKey();
    if (key.empty()) continue;
    con.ShowLine("#" + std::to_string(++count) + " KEY" + Hex(key));
    if (key == "q") return;
    if (key == "p") {
      con.PrinterShowLine("PRINTED");
      con.EndPrintout();
    }
    if (key == "s") con.RunShell();
    if (key == "e") throw std::runtime_error("a failure for the test");
    if (key == "z") throw shelfward::ProgramEnd{3};
  }
}

}  // namespace

int main() {
  return shelfward::RunTerminalProgram(
      "keyview", [](shelfward::Console& con, const shelfward::Installation&) { Body(con); });
}
