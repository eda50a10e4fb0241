// The back end for tests. Keys come from a script, time is virtual and set by the test, the
// printer is captured, the shell is recorded. A wait for a key after the script is used up ends
// with ScriptExhausted at once instead of hanging.
//
// Script syntax: ordinary characters are typed as they stand; names in braces are special:
//   {ENTER} {ESC} {BS} {TAB}            Enter, Escape, Backspace, Tab
//   {F1}..{F10} {UP} {DOWN} {LEFT} {RIGHT} {HOME} {END} {PGUP} {PGDN} {INS} {DEL}
//                                        extended keys (zero byte and PC scan code)
//   {CTRL+C} {CTRL+SHIFT+C} {CTRL+C CAPS} {CTRL+ALT+DEL}   the trapped combinations
//   {EV ss cc} {EV ss cc X}              a raw key event: shift state ss and scan code cc in hex,
//                                        X for the extended prefix; it delivers no character
//   {WAIT n}                             the keys after it arrive n seconds (virtual) later
//   {{ and }}                            a literal brace
#pragma once

#include <array>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace shelfward {

class ScriptBackend : public Backend {
 public:
  explicit ScriptBackend(std::string_view script = {}, DateTime start = {2026, 12, 21, 10, 0, 0});

  // Appends more keys (arriving at the current virtual time or later).
  void Type(std::string_view script);
  void SetTime(const DateTime& t) { now_ = ToLocalMillis(t); }
  bool KeysLeft() const { return !keys_.empty(); }

  // Printer output as sent, and split into lines at CR LF.
  const std::string& Printed() const { return printed_; }
  std::vector<std::string> PrinterLines() const;
  // Each printout as it reached the printer (one opening of the printer each).
  const std::vector<std::string>& Printouts() const { return printouts_; }
  // The next `attempts` printouts find the printer not ready (with `reason`).
  void PrinterNotReady(int attempts, std::string reason = "THE PRINTER IS OFF LINE") {
    not_ready_ = attempts;
    not_ready_reason_ = std::move(reason);
  }
  // Printouts tried while the printer was not ready.
  int RefusedPrintouts() const { return refused_; }
  int ShellRuns() const { return shell_runs_; }
  int Bells() const { return bells_; }
  // Screens presented while the shell ran would be lost: record the screen seen just before.
  const Screen& LastPresented() const { return last_; }
  // The last screens presented (one per change, the newest last), for what a dialogue showed
  // before it went on, e.g. a notice that a later clear removed.
  const std::deque<Screen>& History() const { return history_; }
  // True when any screen presented so far held `text` at the row and column.
  bool Showed(int row, int col, std::string_view text) const;

  void Present(const Screen& screen) override;
  std::optional<KeyEvent> TakeKey() override;
  bool WaitForKey(std::optional<LocalMillis> deadline) override;
  LocalMillis Clock() override { return now_; }
  PrintResult Print(std::string_view printout) override;
  void RunShell() override { ++shell_runs_; }
  void Bell() override { ++bells_; }

 private:
  struct Timed {
    KeyEvent event;
    LocalMillis at;
  };
  std::deque<Timed> keys_;
  LocalMillis now_;
  LocalMillis typing_at_;        // when the next appended key arrives
  LocalMillis idle_since_ = -1;  // virtual time waited with an empty script
  std::string printed_;
  std::vector<std::string> printouts_;
  int not_ready_ = 0;
  int refused_ = 0;
  std::string not_ready_reason_;
  int shell_runs_ = 0;
  int bells_ = 0;
  Screen last_;
  std::deque<Screen> history_;
  std::array<std::set<std::string>, Screen::kRows + 1> seen_rows_;
  std::uint64_t last_version_ = ~std::uint64_t{0};
};

// The key event a script token stands for (exposed for the terminal decoder's tests).
KeyEvent ScriptKeyEvent(std::string_view name);

}  // namespace shelfward
