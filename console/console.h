// The console the programs talk through: the screen model, keyboard entry with line input,
// the printer, the clock and the command shell. One Console is handed down explicitly to every
// dialogue; it draws through a Backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"

namespace shelfward {

enum class NumberKind { Integer, Single, Double };

class Console {
 public:
  explicit Console(Backend& backend) : backend_(backend) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  KeyTraps& traps() { return traps_; }

  // --- Screen
  void ClearScreen() { screen_.Clear(); }
  void MoveCursor(int row, int col) { screen_.MoveCursor(row, col); }
  void MoveCursor(int row) { screen_.MoveCursor(row, screen_.CursorCol()); }
  void SetColours(int fg, int bg) { screen_.SetColours(fg, bg); }
  void SetWindow(int top, int bottom) { screen_.SetWindow(top, bottom); }
  void Show(std::string_view text) { screen_.Write(text); }
  void ShowLine(std::string_view text = {}) {
    screen_.Write(text);
    screen_.NewLine();
  }
  // Show at a position: MoveCursor then Show.
  void ShowAt(int row, int col, std::string_view text) {
    MoveCursor(row, col);
    Show(text);
  }

  // --- Line input
  // Shows the prompt (and "? " when asked), reads one line until Enter with echo and Backspace,
  // and returns it as one item: blanks trimmed, a quoted item without its quotes. A line holding
  // more than one item is refused with "Redo from start" and the prompt is asked again.
  std::string AskLine(std::string_view prompt, bool question_mark);
  // As AskLine, then the text must be a number (an empty line is 0). An integer must lie in the
  // 16-bit range. Anything else: "Redo from start" and the prompt again. A single is returned
  // rounded to single precision; an integer rounded to the nearest whole number.
  double AskNumber(std::string_view prompt, bool question_mark, NumberKind kind);
  // The line as typed (after the prompt, no "? "), commas and quotes kept.
  std::string AskPlainLine(std::string_view prompt);

  // --- Keys (never echoed; trapped combinations are swallowed here)
  // "" when no key is waiting.
  std::string ReadKey();
  std::string WaitKey();
  // Waits the seconds or until a key is pressed; the key stays unread.
  void Pause(double seconds);
  // Waits until a key is waiting or the clock reaches its next whole second (for the running
  // clock of a menu: no spinning). The key stays unread.
  void WaitKeyOrNextSecond();
  // Drops every key already typed.
  void ForgetKeys();

  // --- Printer
  // What is printed is gathered into one printout (one invoice, one list, one report, one set
  // of labels) and sent whole by EndPrintout: one opening of the printer per printout. A
  // printout still gathered when the console next waits for a key is sent first.
  void PrinterShow(std::string_view text);
  void PrinterShowLine(std::string_view text = {});
  // Sends the printout gathered so far (nothing gathered: true at once). A printer that is not
  // ready is told over rows 21 to 23, with the reason: T (or Enter) tries the whole printout
  // again, S (or Escape) skips it; the screen is then as it was. Returns whether it printed.
  bool EndPrintout();

  // --- Clock and shell
  std::string Today();  // "mm-dd-yyyy"
  std::string Now();    // "hh:mm:ss"
  DateTime Clock();
  // The screen as it stands is shown first, so the shell starts below the program's last words.
  void RunShell() {
    backend_.Present(screen_);
    backend_.RunShell();
  }

  // Sounds the bell; the screen does not change.
  void Bell() { backend_.Bell(); }

  // Sends the model to the back end (done by every wait; exposed for the end of a program).
  void Present() { backend_.Present(screen_); }

 private:
  // The next untrapped key event, waiting until `deadline` (none: forever). Keeps a key that
  // was only looked at in `pending_`.
  bool WaitUntrapped(std::optional<LocalMillis> deadline);
  std::optional<KeyEvent> TakeUntrapped();
  std::string ReadLine();

  Backend& backend_;
  Screen screen_;
  KeyTraps traps_;
  std::optional<KeyEvent> pending_;
  std::string printout_;
  bool printing_ = false;  // EndPrintout is asking about a printer that is not ready
};

// The item rule of line input, usable on its own: trims blanks, removes the quotes of a quoted
// item; returns nothing when the line holds more than one item.
std::optional<std::string> SingleItem(std::string_view line);

// The number of an answer item by the rules of AskNumber (an empty item is 0, an integer must
// lie in the 16-bit range, a single or double must be finite, rounded to its kind); nothing
// when the item is no such number.
std::optional<double> NumberAnswer(std::string_view item, NumberKind kind);

}  // namespace shelfward
