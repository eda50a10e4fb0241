#include "forms/dialogue.h"

#include <algorithm>

#include "console/keys.h"
#include "store/record_backend.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr int kFullWindowTop = 1;
constexpr int kFullWindowBottom = 24;

bool Judge(std::string_view answer, YesNo if_other) {
  const std::string upper = UpperCase(answer);
  return if_other == YesNo::Yes ? upper != "N" : upper == "Y";
}

}  // namespace

bool AskYesNo(Console& con, std::string_view prompt, bool question_mark, YesNo if_other) {
  // Asked at the cursor; a refused answer (one with a comma) is asked again there, with "Redo
  // from start" on the row below, so that a question on row 23 cannot scroll the screen.
  const int row = con.screen().CursorRow(), col = con.screen().CursorCol();
  return Judge(AskLineAt(con, row, col, prompt, question_mark, {row + 1, 1}), if_other);
}

bool AskBracketedYesNo(Console& con, int row, int col, std::string_view question) {
  const std::size_t bracket = question.rfind('[');
  const YesNo if_other = bracket != std::string_view::npos && bracket + 1 < question.size() &&
                                 (question[bracket + 1] == 'N' || question[bracket + 1] == 'n')
                             ? YesNo::No
                             : YesNo::Yes;
  con.ShowAt(row, col, question);
  if (bracket != std::string_view::npos) con.MoveCursor(row, col + static_cast<int>(bracket));
  // A refused answer (one with a comma) is asked again inside the bracket: on the rows below it
  // would reach the window's last row under a question on row 23 and scroll the screen.
  const int at_row = con.screen().CursorRow(), at_col = con.screen().CursorCol();
  return Judge(AskLineAt(con, at_row, at_col, "[", false, {at_row + 1, 1}), if_other);
}

namespace {

constexpr std::string_view kRedo = "Redo from start";

// How a refused answer is taken off the screen before it is asked again.
enum class Refusal {
  PutBackUnder,  // what lay under the prompt and the answer is shown again
  BlankTyped,    // what was typed is blanked; the template under it is not put back
};

// Asks at (row, col) until `judge` takes the line typed.
template <class Judge>
auto AskAt(Console& con, int row, int col, std::string_view shown, RedoAt redo, Refusal refusal,
           Judge judge) {
  // What lies under the prompt and the answer, up to column 79 (writing column 80 of the
  // window's last row would scroll it).
  const std::string under = con.screen().Text(row, col, std::max(0, 80 - col));
  bool refused = false;
  for (;;) {
    con.MoveCursor(row, col);
    const std::string line = con.AskPlainLine(shown);
    if (auto answer = judge(line)) {
      if (refused) {
        const int last =
            refusal == Refusal::PutBackUnder ? redo.col + static_cast<int>(kRedo.size()) - 1 : 79;
        BlankRow(con, redo.row, redo.col, last);
      }
      return *answer;
    }
    if (refusal == Refusal::PutBackUnder) {
      con.ShowAt(row, col, under);
    } else {
      const int from = col + static_cast<int>(shown.size());
      BlankRow(con, row, from, std::min(from + static_cast<int>(line.size()) - 1, 79));
    }
    con.ShowAt(redo.row, redo.col, kRedo);
    refused = true;
  }
}

}  // namespace

std::string AskLineAt(Console& con, int row, int col, std::string_view prompt, bool question_mark,
                      RedoAt redo) {
  return AskAt(con, row, col, std::string(prompt) + (question_mark ? "? " : ""), redo,
               Refusal::PutBackUnder, [](std::string_view line) { return SingleItem(line); });
}

std::string AskOverAt(Console& con, int row, int col, std::string_view prompt, RedoAt redo) {
  return AskAt(con, row, col, prompt, redo, Refusal::BlankTyped,
               [](std::string_view line) { return SingleItem(line); });
}

double AskNumberAt(Console& con, int row, int col, std::string_view prompt, bool question_mark,
                   NumberKind kind, RedoAt redo) {
  return AskAt(con, row, col, std::string(prompt) + (question_mark ? "? " : ""), redo,
               Refusal::PutBackUnder, [kind](std::string_view line) -> std::optional<double> {
                 const auto item = SingleItem(line);
                 return item ? NumberAnswer(*item, kind) : std::nullopt;
               });
}

void BlankRow(Console& con, int row, int col, int last) {
  if (last >= col) con.ShowAt(row, col, std::string(static_cast<std::size_t>(last - col + 1), ' '));
}

void ShowNotice(Console& con, int row, int col, std::string_view text, double seconds) {
  con.ShowAt(row, col, text);
  con.Pause(seconds);
}

ListDevice AskListDevice(Console& con, std::string_view prompt, bool question_mark) {
  return UpperCase(con.AskLine(prompt, question_mark)) == "P" ? ListDevice::Printer
                                                              : ListDevice::Screen;
}

ListingDestination::ListingDestination(Console& con, ListDevice device, ScreenPages pages)
    : con_(con), device_(device), pages_(pages) {
  if (device_ == ListDevice::Screen && pages_.window_top > 0)
    con_.SetWindow(pages_.window_top, pages_.window_bottom);
}

void ListingDestination::Line(std::string_view text) {
  if (ToPrinter())
    con_.PrinterShowLine(text);
  else
    con_.ShowLine(text);
}

void ListingDestination::ReadPagesFrom(const DataDir& dir) {
  StopReading();
  reads_ = dir.Backend();
  if (reads_ == nullptr) return;
  reads_->BeginRead();
  reading_ = true;
}

void ListingDestination::StopReading() noexcept {
  if (!reading_) return;
  reading_ = false;
  reads_->EndRead();
}

bool ListingDestination::EndEntry() {
  ++entries_;
  if (ToPrinter() || pages_.entries_per_page <= 0 || entries_ % pages_.entries_per_page != 0)
    return true;
  // Nothing of the shop is held while the page waits; the next page reads a state of its own.
  const bool read_pages = reading_;
  StopReading();
  auto next_page = [&] {
    if (!read_pages) return;
    reads_->BeginRead();
    reading_ = true;
  };
  if (pages_.wait == PageWait::Line) {
    con_.AskLine(pages_.prompt, pages_.question_mark);
    con_.ClearScreen();
    next_page();
    return true;
  }
  if (!pages_.prompt.empty()) con_.Show(pages_.prompt);
  if (con_.WaitKey() == key::kEscape) {
    RestoreWindow();
    return false;
  }
  con_.ClearScreen();
  next_page();
  return true;
}

void ListingDestination::RestoreWindow() {
  if (device_ == ListDevice::Screen && pages_.window_top > 0)
    con_.SetWindow(kFullWindowTop, kFullWindowBottom);
}

bool PrintLines(Console& con, std::span<const std::string> lines) {
  for (const std::string& line : lines) con.PrinterShowLine(line);
  return con.EndPrintout();
}

}  // namespace shelfward
