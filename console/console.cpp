/*
 * Turns the back end's key events and printer into line input, checked answers and whole
 * printouts, drawn on the screen model. Keys pass through TakeUntrapped, which drops trapped ones;
 * WaitUntrapped parks the key it saw in pending_ for the next read. ReadLine builds on WaitKey,
 * and AskLine and AskNumber repeat until SingleItem or NumberAnswer accepts the line. Each wait
 * first sends any gathered printout, whose failure dialogue itself waits for keys, so printing_
 * stops that from recursing.
 */
#include "console/console.h"

#include <cmath>
#include <vector>

#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {
constexpr std::size_t kMaxLine = 255;
}

std::optional<std::string> SingleItem(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::string();
  std::string item;
  std::size_t rest;
  if (line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    // An unclosed quote takes the rest of the line as it is, commas and trailing blanks included.
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    item = std::string(line.substr(i + 1, close - i - 1));
    rest = close + 1;
    // Only blanks may stand between the closing quote and a comma or the end.
    std::size_t after = line.find_first_not_of(' ', rest);
    if (after == std::string_view::npos) return item;
    if (line[after] != ',') return std::nullopt;
    rest = after;
  } else {
    std::size_t comma = line.find(',', i);
    item =
        Trim(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    if (comma == std::string_view::npos) return item;
    rest = comma;
  }
  // line[rest] is a comma: a second item follows unless nothing but blanks does.
  if (line.find_first_not_of(' ', rest + 1) != std::string_view::npos) return std::nullopt;
  return item;
}

std::string Console::ReadLine() {
  std::string line;
  std::vector<std::pair<int, int>> cells;  // where each echoed character went
  for (;;) {
    std::string k = WaitKey();
    if (k == key::kEnter) break;
    if (k == key::kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        auto [r, c] = cells.back();
        cells.pop_back();
        screen_.MoveCursor(r, c);
        screen_.Write(" ");
        screen_.MoveCursor(r, c);
      }
      continue;
    }
    if (k.size() != 1) continue;  // extended keys edit nothing
    auto ch = static_cast<unsigned char>(k[0]);
    if (ch < 32 || ch == 127) continue;
    if (line.size() >= kMaxLine) continue;
    // Noted before Write moves the cursor, so Backspace can return to the right cell even after
    // the text has wrapped to another row.
    cells.emplace_back(screen_.CursorRow(), screen_.CursorCol());
    line.push_back(k[0]);
    screen_.Write(k);
  }
  screen_.NewLine();
  return line;
}

std::string Console::AskLine(std::string_view prompt, bool question_mark) {
  for (;;) {
    Show(prompt);
    if (question_mark) Show("? ");
    auto item = SingleItem(ReadLine());
    if (item) return *item;
    ShowLine("Redo from start");
  }
}

double Console::AskNumber(std::string_view prompt, bool question_mark, NumberKind kind) {
  for (;;) {
    if (const auto value = NumberAnswer(AskLine(prompt, question_mark), kind)) return *value;
    ShowLine("Redo from start");
  }
}

std::optional<double> NumberAnswer(std::string_view item, NumberKind kind) {
  const std::optional<double> value = Trim(item).empty() ? 0.0 : ParseNumber(item);
  if (!value) return std::nullopt;
  switch (kind) {
    case NumberKind::Integer: {
      // Rounding comes before the range check: 32767.4 becomes 32767 and passes, 32767.5 becomes
      // 32768 and is refused. In the default rounding mode a half goes to the even neighbour, so
      // 2.5 gives 2.
      const double r = std::nearbyint(*value);
      if (r >= -32768 && r <= 32767) return r;
      break;
    }
    case NumberKind::Single:
      if (std::isfinite(static_cast<float>(*value))) return static_cast<float>(*value);
      break;
    case NumberKind::Double:
      if (std::isfinite(*value)) return *value;
      break;
  }
  return std::nullopt;
}

std::string Console::AskPlainLine(std::string_view prompt) {
  Show(prompt);
  return ReadLine();
}

std::optional<KeyEvent> Console::TakeUntrapped() {
  if (pending_) {
    auto e = std::move(pending_);
    // A moved-from optional still counts as holding a value, so without the reset the same key
    // would be delivered again.
    pending_.reset();
    return e;
  }
  while (auto e = backend_.TakeKey()) {
    if (traps_.IsTrapped(*e) || e->key.empty()) continue;  // swallowed
    return e;
  }
  return std::nullopt;
}

bool Console::WaitUntrapped(std::optional<LocalMillis> deadline) {
  EndPrintout();
  for (;;) {
    if (pending_) return true;
    backend_.Present(screen_);
    if (!backend_.WaitForKey(deadline)) return false;
    // This is empty when the waiting event was trapped or had no key text; the loop then waits on,
    // and as the deadline is a point in time, swallowed keys don't lengthen the wait.
    pending_ = TakeUntrapped();
    if (pending_) return true;
  }
}

std::string Console::ReadKey() {
  EndPrintout();
  backend_.Present(screen_);
  auto e = TakeUntrapped();
  return e ? e->key : std::string();
}

std::string Console::WaitKey() {
  WaitUntrapped(std::nullopt);
  auto e = TakeUntrapped();
  return e ? e->key : std::string();
}

void Console::Pause(double seconds) {
  LocalMillis deadline = backend_.Clock() + static_cast<LocalMillis>(std::llround(seconds * 1000));
  WaitUntrapped(deadline);
}

void Console::WaitKeyOrNextSecond() {
  LocalMillis now = backend_.Clock();
  // At 12345 this gives 13000, and at exactly 12000 also 13000, so a wait begun on a whole second
  // lasts a full one.
  LocalMillis next = (now / 1000 + 1) * 1000;
  WaitUntrapped(next);
}

void Console::ForgetKeys() {
  // pending_ is emptied too, as TakeUntrapped looks there first.
  while (TakeUntrapped()) {
  }
}

void Console::PrinterShow(std::string_view text) { printout_ += text; }

void Console::PrinterShowLine(std::string_view text) {
  printout_ += text;
  printout_ += "\r\n";
}

bool Console::EndPrintout() {
  if (printout_.empty() || printing_) return true;
  const std::string printout = std::move(printout_);
  printout_.clear();
  printing_ = true;
  const Screen saved = screen_;
  bool printed = false;
  for (;;) {
    const PrintResult r = backend_.Print(printout);
    if (r.printed) {
      printed = true;
      break;
    }
    // The caller's window may leave out rows 21 to 23, so the whole screen is opened first. Text
    // stops one column short of the full row.
    screen_.SetWindow(1, Screen::kRows);
    screen_.SetColours(7, 0);
    for (int row = 21; row <= 23; ++row) ShowAt(row, 1, std::string(Screen::kCols - 1, ' '));
    ShowAt(21, 1,
           r.partly ? "THE PRINTER IS NOT READY - PART OF THE PRINTOUT MAY HAVE BEEN PRINTED"
                    : "THE PRINTER IS NOT READY - NOTHING WAS PRINTED");
    ShowAt(22, 1, std::string_view(r.reason).substr(0, Screen::kCols - 1));
    ShowAt(23, 1, "PRESS T TO TRY AGAIN OR S TO SKIP THIS PRINTOUT ");
    ForgetKeys();  // keys typed before the message answer nothing
    std::string key;
    for (;;) {
      key = WaitKey();
      if (key == "t" || key == "T" || key == key::kEnter || key == "s" || key == "S" ||
          key == key::kEscape)
        break;
      Bell();
    }
    if (key == "s" || key == "S" || key == key::kEscape) break;
  }
  // Both outcomes end here: the copy brings back contents, cursor, window and colours, and a
  // skipped printout is dropped with the local string.
  screen_.Restore(saved);
  printing_ = false;
  return printed;
}

DateTime Console::Clock() { return ToDateTime(backend_.Clock()); }
std::string Console::Today() { return DateText(Clock()); }
std::string Console::Now() { return TimeText(Clock()); }

}  // namespace shelfward
