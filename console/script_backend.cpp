/*
 * Parses a script into a queue of key events stamped with virtual arrival times, then plays that
 * queue back to the program. Time passes without sleeping: a wait moves the clock to the next
 * key's arrival or to the deadline. TakeKey hands out a key once the clock has reached its stamp,
 * so a key set for later needs a wait, or a new time set by the test, before it can be taken.
 * Screens and printouts are recorded on the way for the test to examine.
 */
#include "console/script_backend.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "values/errors.h"

namespace shelfward {
namespace {

// Scan codes of the ordinary keys (US layout) so events carry what a PC keyboard would send.
std::uint8_t ScanOf(char c) {
  static const std::string rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const std::uint8_t starts[] = {0x02, 0x10, 0x1E, 0x2C};
  char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (int r = 0; r < 4; ++r) {
    // The position in the row is added to that row's first code: 'S' becomes 's', found at 1 in
    // the third row, giving 0x1E + 1 = 0x1F.
    auto p = rows[r].find(lower);
    if (p != std::string::npos) return static_cast<std::uint8_t>(starts[r] + p);
  }
  if (c == ' ') return 0x39;
  // Characters outside the table, such as '!' or '{', carry scan code 0.
  return 0;
}

KeyEvent Plain(char c) {
  KeyEvent e;
  e.key = std::string(1, c);
  e.scan = ScanOf(c);
  if (c >= 'A' && c <= 'Z') e.shift = shift::kLeftShift;
  return e;
}

KeyEvent Ext(std::uint8_t scan) {
  KeyEvent e;
  e.key = key::Extended(scan);
  e.scan = scan;
  e.extended = scan >= 0x47;  // the cursor block; function keys are not prefixed
  return e;
}

}  // namespace

// Names match exactly, capitals included; an unknown one throws, so a misspelt token fails the
// test instead of typing nothing.
KeyEvent ScriptKeyEvent(std::string_view name) {
  static const std::map<std::string, std::uint8_t, std::less<>> ext = {
      {"F1", 0x3B},   {"F2", 0x3C},   {"F3", 0x3D},   {"F4", 0x3E},   {"F5", 0x3F},
      {"F6", 0x40},   {"F7", 0x41},   {"F8", 0x42},   {"F9", 0x43},   {"F10", 0x44},
      {"HOME", 0x47}, {"UP", 0x48},   {"PGUP", 0x49}, {"LEFT", 0x4B}, {"RIGHT", 0x4D},
      {"END", 0x4F},  {"DOWN", 0x50}, {"PGDN", 0x51}, {"INS", 0x52},  {"DEL", 0x53}};
  if (name == "ENTER") return KeyEvent{"\r", 0, 0x1C, false};
  if (name == "ESC") return KeyEvent{"\x1b", 0, 0x01, false};
  if (name == "BS") return KeyEvent{"\b", 0, 0x0E, false};
  if (name == "TAB") return KeyEvent{"\t", 0, 0x0F, false};
  if (name == "CTRL+C") return KeyEvent{"\x03", shift::kCtrl, 0x2E, false};
  if (name == "CTRL+SHIFT+C")
    return KeyEvent{"\x03", shift::kCtrl | shift::kLeftShift, 0x2E, false};
  if (name == "CTRL+C CAPS") return KeyEvent{"\x03", shift::kCtrl | shift::kCapsLock, 0x2E, false};
  if (name == "CTRL+ALT+DEL") return KeyEvent{"", shift::kCtrl | shift::kAlt, 0x53, false};
  if (name.starts_with("EV ")) {
    // The copy gives strtoul a terminated string, and p points into it. "EV 04 2E X" yields shift
    // 0x04 and scan 0x2E, then the blank is skipped and X sets the prefix.
    std::string rest(name.substr(3));
    char* p = nullptr;
    KeyEvent e;
    e.shift = static_cast<std::uint8_t>(std::strtoul(rest.c_str(), &p, 16));
    e.scan = static_cast<std::uint8_t>(std::strtoul(p, &p, 16));
    while (*p == ' ') ++p;
    e.extended = *p == 'X';
    // A raw event stands for a key that reaches the program as Ctrl+C would (code 3) when it
    // is on the C key, or as nothing otherwise.
    if (e.scan == 0x2E && (e.shift & shift::kCtrl)) e.key = "\x03";
    return e;
  }
  if (auto it = ext.find(name); it != ext.end()) return Ext(it->second);
  throw std::invalid_argument("unknown script key {" + std::string(name) + "}");
}

// typing_at_ copies now_, so now_ must stay declared before it in the class.
ScriptBackend::ScriptBackend(std::string_view script, DateTime start)
    : now_(ToLocalMillis(start)), typing_at_(now_) {
  Type(script);
}

void ScriptBackend::Type(std::string_view script) {
  // Keys added late must not arrive in the past; a typing time still ahead, left by an earlier
  // WAIT, is kept.
  if (typing_at_ < now_) typing_at_ = now_;
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    // Doubled braces are tested before a single one, so "{{F1}}" types the four characters {F1}
    // and not the function key.
    if (c == '{' && i + 1 < script.size() && script[i + 1] == '{') {
      keys_.push_back({Plain('{'), typing_at_});
      ++i;
    } else if (c == '}' && i + 1 < script.size() && script[i + 1] == '}') {
      keys_.push_back({Plain('}'), typing_at_});
      ++i;
    } else if (c == '{') {
      auto close = script.find('}', i);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in script");
      std::string_view name = script.substr(i + 1, close - i - 1);
      if (name.starts_with("WAIT ")) {
        // Fractions count: {WAIT 1.5} adds 1500 ms. The delay carries over to later Type calls.
        typing_at_ +=
            static_cast<LocalMillis>(std::atof(std::string(name.substr(5)).c_str()) * 1000);
      } else {
        keys_.push_back({ScriptKeyEvent(name), typing_at_});
      }
      i = close;
    } else {
      keys_.push_back({Plain(c), typing_at_});
    }
  }
}

PrintResult ScriptBackend::Print(std::string_view printout) {
  // A refused printout uses up one attempt and is not captured.
  if (not_ready_ > 0) {
    --not_ready_;
    ++refused_;
    return {false, false, not_ready_reason_};
  }
  printouts_.emplace_back(printout);
  printed_ += printout;
  return {};
}

std::vector<std::string> ScriptBackend::PrinterLines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto p = printed_.find("\r\n", start);
    if (p == std::string::npos) break;
    lines.push_back(printed_.substr(start, p - start));
    start = p + 2;
  }
  // Text after the last CR LF counts as a line, but a final CR LF adds no empty one: "A\r\nB" and
  // "A\r\nB\r\n" both give two lines.
  if (start < printed_.size()) lines.push_back(printed_.substr(start));
  return lines;
}

void ScriptBackend::Present(const Screen& screen) {
  last_ = screen;
  // An unchanged version adds no history entry. The initial all-ones value lets a first screen at
  // version 0 be recorded.
  if (screen.Version() == last_version_) return;
  last_version_ = screen.Version();
  for (int row = 1; row <= Screen::kRows; ++row)
    seen_rows_[static_cast<std::size_t>(row)].insert(screen.RowText(row));
  history_.push_back(screen);
  // Only whole screens are dropped; seen_rows_ keeps their rows, so Showed still finds them.
  if (history_.size() > 64) history_.pop_front();
}

bool ScriptBackend::Showed(int row, int col, std::string_view text) const {
  if (row < 1 || row > Screen::kRows || col < 1) return false;
  for (const std::string& line : seen_rows_[static_cast<std::size_t>(row)])
    if (line.compare(static_cast<std::size_t>(col - 1), text.size(), text) == 0) return true;
  return false;
}

std::optional<KeyEvent> ScriptBackend::TakeKey() {
  if (keys_.empty() || keys_.front().at > now_) return std::nullopt;
  KeyEvent e = keys_.front().event;
  keys_.pop_front();
  return e;
}

bool ScriptBackend::WaitForKey(std::optional<LocalMillis> deadline) {
  if (!keys_.empty()) {
    idle_since_ = -1;
    LocalMillis at = keys_.front().at;
    if (!deadline || at <= *deadline) {
      if (at > now_) now_ = at;
      return true;
    }
    // With a key due at 5000 and a deadline of 3000, the clock stops at 3000 and the key stays
    // queued for a later wait.
    now_ = *deadline;
    return false;
  }
  if (!deadline) throw ScriptExhausted("the program waits for a key but the script is used up");
  // Idle time runs from the first wait that finds the queue empty. With deadlines 60 seconds
  // apart, the fifth wait reaches exactly 300 seconds and returns; the sixth throws.
  if (idle_since_ < 0) idle_since_ = now_;
  if (*deadline > now_) now_ = *deadline;
  // A program that keeps waiting with nothing left to type would wait for ever.
  if (now_ - idle_since_ > 300 * 1000)
    throw ScriptExhausted("the program has waited five minutes for a key after the script ran out");
  return false;
}

}  // namespace shelfward
