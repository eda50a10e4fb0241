// The dialogue kit: what every screen of the programs repeats, written once on top of Console.
//
//   EntryMode            add / change / delete, the three entry dialogues of a record
//   FormField, ShowForm, EditForm
//                        a form as a table of fields: row, label, column, getter, setter
//   AskYesNo             a yes/no question answered by a whole line, with its default
//   AskBracketedYesNo    the same where the question ends in "[Y]" or "[N]"
//   AskLineAt, AskNumberAt, AskOverAt
//                        an answer typed at a place of a form, refused and asked again there
//   BlankRow             part of a row blanked
//   ShowNotice           a text at a position, then a timed wait (a key ends it early)
//   AskListDevice, ListingDestination, PrintLines
//                        a listing sent to the screen (with its pager and Escape) or the printer
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/console.h"

namespace shelfward {

class DataDir;
class RecordBackend;

// The three entry dialogues of a record kept by key.
enum class EntryMode { Add, Change, Delete };

// --- Forms

// One field of a form over a record type: the label at column 1 of `row`, the value shown and
// typed at `column`. `get` may be null in a form that is only edited, `set` in one only shown.
template <class Record>
struct FormField {
  int row;
  std::string_view label;
  int column;
  std::string (Record::*get)() const;
  void (Record::*set)(std::string_view);
};

// Shows every field's label and the record's value.
template <class Record>
void ShowForm(Console& con, std::span<const FormField<Record>> fields, const Record& record) {
  for (const FormField<Record>& f : fields) {
    con.ShowAt(f.row, 1, f.label);
    con.ShowAt(f.row, f.column, (record.*f.get)());
  }
}

// How a form's answers are read: the line as typed (AskPlainLine, commas and quotes kept) or
// one item (AskLine without "? ").
enum class FieldInput { PlainLine, Item };

// Field by field: the label again, then a line typed at the field's column. A non-empty answer
// replaces the value; Enter alone keeps it.
template <class Record>
void EditForm(Console& con, std::span<const FormField<Record>> fields, Record& record,
              FieldInput input) {
  for (const FormField<Record>& f : fields) {
    con.ShowAt(f.row, 1, f.label);
    con.MoveCursor(f.row, f.column);
    std::string answer =
        input == FieldInput::PlainLine ? con.AskPlainLine("") : con.AskLine("", false);
    if (!answer.empty()) (record.*f.set)(answer);
  }
}

// --- Questions and notices

enum class YesNo { Yes, No };

// A yes/no question answered by a whole line (AskLine), compared in upper case. Only the
// letter of the other answer changes the default: with default Yes the line "N" means no, with
// default No the line "Y" means yes; anything else, an empty line included, is the default.
// Returns true for yes.
bool AskYesNo(Console& con, std::string_view prompt, bool question_mark, YesNo if_other);

// A question ending in a bracketed default, "[Y]" or "[N]": `question` is shown at (row, col),
// the cursor put on its bracket and the line read with the prompt "[" written over the bracket,
// so the answer is typed inside it. The bracketed letter is the default, as for AskYesNo.
// `question` may be the bracket alone when the caller has shown the words elsewhere.
bool AskBracketedYesNo(Console& con, int row, int col, std::string_view question);

// --- Answers typed in place

// Where a refused answer is reported while it is asked again in place.
struct RedoAt {
  int row;
  int col;
};

// One item typed at (row, col) after `prompt` (and "? " when asked), as AskLine takes it; but a
// line of more than one item is asked again at the same place: what lay under the prompt and the
// answer is put back, "Redo from start" is shown at `redo` meanwhile and blanked once an answer
// is taken. For forms, where the console's own refusal writes on the rows below and asks there.
std::string AskLineAt(Console& con, int row, int col, std::string_view prompt, bool question_mark,
                      RedoAt redo);
// The same for a number of `kind` by the rules of AskNumber (an empty answer is 0).
double AskNumberAt(Console& con, int row, int col, std::string_view prompt, bool question_mark,
                   NumberKind kind, RedoAt redo);
// One item typed behind `prompt` written at (row, col) over a template on the screen (e.g. "["
// over the bracket of a "[N]" question, "(." over "(.XXX)"). A line of more than one item is
// blanked where it was typed, the template under it not put back, and asked again in place;
// "Redo from start" is shown at `redo` meanwhile, and once an answer is taken the message's row
// is blanked from `redo.col` through column 79.
std::string AskOverAt(Console& con, int row, int col, std::string_view prompt, RedoAt redo);

// Blanks `row` from `col` through column `last` (79 by default: writing column 80 of a
// window's bottom row would scroll it); nothing when `last` < `col`.
void BlankRow(Console& con, int row, int col, int last = 79);

// Shows `text` at (row, col), then waits `seconds` or until a key is pressed (the key stays
// unread).
void ShowNotice(Console& con, int row, int col, std::string_view text, double seconds);

// --- Listings

enum class ListDevice { Screen, Printer };

// The device question of a listing: the answer "P", in either case, sends it to the printer;
// anything else to the screen.
ListDevice AskListDevice(Console& con, std::string_view prompt, bool question_mark);

// How a page of a listing waits: for one key without echo (Escape ends the listing), or for a
// line typed after the prompt and ended by Enter (AskLine; the listing always goes on).
enum class PageWait { Key, Line };

// How a listing pages on the screen. After every `entries_per_page` entries it waits;
// `prompt` (when not empty) is shown at the cursor first (for PageWait::Line it is AskLine's
// prompt, followed by "? " when `question_mark`). A window (`window_top` > 0) confines the
// scrolling to those rows while the listing runs; with none the screen's window is kept.
struct ScreenPages {
  int entries_per_page;
  int window_top = 0;
  int window_bottom = 0;
  std::string_view prompt = {};
  PageWait wait = PageWait::Key;
  bool question_mark = false;
};

// The one destination of a listing: the screen with its pager, or the printer. A listing
// writes its lines through Line and calls EndEntry after each entry (a record, an item, one
// report line - whatever the page counts); it ends early when EndEntry returns false, and
// calls Finish at its end (on the printer the whole listing is one printout).
//
// Construct it once the listing's headings are drawn: on the screen it then sets the window.
class ListingDestination {
 public:
  ListingDestination(Console& con, ListDevice device, ScreenPages pages);
  ~ListingDestination() { StopReading(); }
  ListingDestination(const ListingDestination&) = delete;
  ListingDestination& operator=(const ListingDestination&) = delete;

  // Several tills: each page of the listing reads one state of the shop of `dir` (a page read
  // of its back end, RecordBackend::BeginRead) from here; the read ends while a page waits for
  // the clerk, at Finish and at the end of the listing. A folder shop: nothing changes.
  void ReadPagesFrom(const DataDir& dir);
  // The listing's last page is read: nothing more is held (before what the listing asks at its
  // end).
  void EndPageReads() noexcept { StopReading(); }

  ListDevice device() const { return device_; }
  bool ToPrinter() const { return device_ == ListDevice::Printer; }
  Console& con() { return con_; }

  // One line: ShowLine on the screen, PrinterShowLine on the printer.
  void Line(std::string_view text);
  // The end of one entry. The printer never waits: true. On the screen every
  // `entries_per_page`th entry waits (after the prompt): with PageWait::Key, Escape restores the
  // full window (RestoreWindow) and gives false, the listing ends, and any other key clears the
  // window for the next page and gives true; with PageWait::Line the line is read and the window
  // cleared for the next page (true).
  bool EndEntry();
  // The end of the listing: on the printer the printout is sent (Console::EndPrintout, with
  // its try again or skip) and whether it printed is returned; on the screen true.
  bool Finish() {
    StopReading();
    return !ToPrinter() || con_.EndPrintout();
  }
  // Rows 1 to 24 as the window again, when the listing set a window of its own.
  void RestoreWindow();

 private:
  Console& con_;
  ListDevice device_;
  ScreenPages pages_;
  int entries_ = 0;
  RecordBackend* reads_ = nullptr;  // the back end read a page at a time, if any
  bool reading_ = false;
  void StopReading() noexcept;
};

// Prints `lines` (each with PrinterShowLine) as one printout; returns whether it printed.
bool PrintLines(Console& con, std::span<const std::string> lines);

}  // namespace shelfward
