// Stock maintenance: the stock number, the framed item form, the edit form, the unit-of-measure
// screen, the delete cascade and the offers that follow a written item.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "forms/dialogue.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_number.h"
#include "stock/stock_screens.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr std::string_view kPressReturn = "PRESS RETURN TO CONTINUE";
constexpr std::string_view kEntriesCorrect =
    "ARE THE ABOVE ENTRIES CORRECT (EXCEPT QUANITY)? Y OR N [Y]";
// Where the edit form reports an answer that is refused and asked again in place: row 23, free
// until the questions that end the form.
constexpr RedoAt kRedo{23, 1};

// Where each break point of the price area is labelled: its label and the range label of the
// price it starts (row of the label; the value and price are on the row below).
struct BreakRow {
  int row;
  int label_col;
  std::string_view label;
  int range_col;
};
constexpr std::array<BreakRow, 4> kBreakRows{{{7, 10, "FIRST PRICE BREAK POINT", 49},
                                              {10, 9, "SECOND PRICE BREAK POINT", 48},
                                              {13, 9, "THIRD PRICE BREAK POINT", 47},
                                              {16, 9, "FOURTH PRICE BREAK POINT", 47}}};
// The open-ended price by the number of breaks: its range label's row and column.
constexpr std::array<std::pair<int, int>, 5> kOpenRows{
    {{7, 49}, {10, 48}, {13, 47}, {16, 47}, {19, 49}}};

int Centred(int centre, std::string_view text) {
  return centre - static_cast<int>(std::floor(static_cast<double>(text.size()) / 2));
}

// The number of breaks a form lays out for a break count.
int LaidOut(int n) { return std::clamp(n, 0, 4); }

std::string RangeLabel(const StockRecord& r, int i) {
  if (i == 1) return "PRICE FOR 1-" + NumberShown(r.Break(1) - 1.0f) + " QUANITY";
  return "PRICE FOR" + NumberShown(r.Break(i - 1)) + "-" + NumberShown(r.Break(i) - 1.0f) +
         " QUANITY";
}

std::string OpenRangeLabel(const StockRecord& r, int n, bool edit) {
  if (n == 0) return "PRICE FOR 1- UP QUANITY";
  std::string tail = n == 4 ? "-UP QUANITY" : "- UP QUANITY";
  if (edit && (n == 1 || n == 3)) tail = " - UP QUANITY";
  return "PRICE FOR" + NumberShown(r.Break(n)) + tail;
}

std::string_view Title(EntryMode mode) {
  switch (mode) {
    case EntryMode::Add:
      return "                    A D D   S T O C K   P R O C E S S I N G";
    case EntryMode::Change:
      return "                 M O D I F Y   S T O C K   P R O C E S S I N G";
    case EntryMode::Delete:
      break;
  }
  return "                  D E L E T E   S T O C K   P R O C E S S I N G";
}

class Maintenance {
 public:
  Maintenance(Console& con, const Installation& inst, EntryMode mode)
      : con_(con), inst_(inst), mode_(mode), store_(inst, [this] { ++getting_stocks_; }) {}

  void Run() {
    con_.ClearScreen();
    con_.ShowAt(1, 1, Title(mode_));
    for (;;) {
      std::string typed;
      for (;;) {
        con_.ShowAt(2, 1, "ENTER STOCK NUMBER ");
        // The whole answer of a number refused before (it may be longer than ten columns).
        Blank(con_, 2, 20, 60);
        con_.MoveCursor(2, 20);
        typed = con_.AskLine("", true);
        if (CheckStockNumber(con_, typed, inst_.caps).verdict == StockNumberVerdict::Valid) break;
        // The notice goes, so that no tail of it is left beside the next message on its row.
        Blank(con_, 3, 1, 80);
      }
      typed_ = typed;
      const auto found = store_.FindItem(typed);
      if (mode_ == EntryMode::Add) {
        if (found) return Notice("STOCK NUMBER ALREADY EXISTS");
        return Add();
      }
      if (!found) {
        if (mode_ == EntryMode::Delete) return Notice("RECORD DOES NOT EXIST");
        con_.ShowAt(3, 1, "RECORD DOES NOT EXIST");
        if (!AskBracketedYesNo(con_, 4, 1,
                               "DO YOU WANT TO " + Word() + " ANOTHER RECORD? Y OR N [N]"))
          return;
        for (int row = 2; row <= 4; ++row) Blank(con_, row, 1, 80);
        continue;
      }
      slot_ = found->slot;
      rec_ = found->item;
      return mode_ == EntryMode::Delete ? Delete() : Modify();
    }
  }

 private:
  std::string Word() const {
    return mode_ == EntryMode::Add ? "ADD" : mode_ == EntryMode::Change ? "MODIFY" : "DELETE";
  }

  void Notice(std::string_view text) {
    con_.ShowAt(3, 1, text);
    con_.MoveCursor(4, 1);
    con_.AskLine(kPressReturn, false);
  }

  // --- The form

  void Heading() {
    Blank(con_, 2, 1, 80);
    const std::string heading = "INFORMATION ON STOCK NUMBER " + typed_;
    con_.ShowAt(2, Centred(40, heading), heading);
  }

  // The box of rows 3 to 6 with its labels; the values when `values`.
  void Box(bool values) {
    using namespace frame;
    FrameRow(con_, 3, kTopLeft, kHorizontal, kTopRight, {27, 48, 65}, kTopTee);
    for (int row : {4, 5}) {
      Blank(con_, row, 1, 80);
      for (int col : {1, 27, 48, 65, 80}) con_.ShowAt(row, col, std::string(1, kVertical));
    }
    FrameRow(con_, 6, kLeftTee, kHorizontal, kRightTee, {27, 48, 65}, kBottomTee);
    con_.ShowAt(4, 9, "DESCRIPTION");
    con_.ShowAt(4, 29, "INVENTORY QUANITY");
    con_.ShowAt(4, 50, "REORDER LEVEL");
    con_.ShowAt(4, 67, "PRICE BREAKS");
    if (!values) return;
    const std::string description = Trim(rec_.Description());
    description_col_ = Centred(14, description);
    con_.ShowAt(5, description_col_, description);
    con_.ShowAt(5, 32, FormatPicture("########", store_.OnHandQuantity(rec_)));
    con_.ShowAt(5, 51, FormatPicture("##########", rec_.ReorderLevel()));
    con_.ShowAt(5, 72, std::string(1, rec_.BreakCount()));
  }

  // Rows 7 to 21: the break points, the prices and the unit for n breaks, framed.
  void PriceArea(int n, bool edit) {
    using namespace frame;
    for (int row = 7; row <= 21; ++row) Blank(con_, row, 1, 80);
    for (int i = 1; i <= n; ++i) {
      const BreakRow& b = kBreakRows[static_cast<std::size_t>(i - 1)];
      con_.ShowAt(b.row, b.label_col, b.label);
      const std::string value = SingleToText(rec_.Break(i));
      if (!edit || mode_ == EntryMode::Change)
        break_col_[static_cast<std::size_t>(i - 1)] = Centred(20, value);
      con_.ShowAt(b.row + 1, Centred(20, value), value);
      con_.ShowAt(b.row, b.range_col, RangeLabel(rec_, i));
      con_.ShowAt(b.row + 1, 54, FormatPicture("$#####.####", rec_.Price(i)));
    }
    const auto [open_row, open_col] = kOpenRows[static_cast<std::size_t>(n)];
    con_.ShowAt(open_row, open_col, OpenRangeLabel(rec_, n, edit));
    con_.ShowAt(open_row + 1, 54, FormatPicture("$#####.####", rec_.Price(n + 1)));
    con_.ShowAt(open_row, 14, "UNIT OF MEASURE");
    con_.ShowAt(open_row + 1, 18, UnitFormName(rec_.UnitCode()));
    const int closes = open_row + 2;
    for (int row = 7; row < closes; ++row) {
      con_.ShowAt(row, 1, std::string(1, kVertical));
      con_.ShowAt(row, 80, std::string(1, kVertical));
    }
    FrameRow(con_, closes, kBottomLeft, kHorizontal, kBottomRight);
  }

  void ItemForm() {
    Heading();
    Box(true);
    PriceArea(LaidOut(BreakCountValue(rec_.BreakCount())), false);
    Blank(con_, 22, 1, 80);
    con_.ShowAt(22, 1, "IS THIS ITEM AN ASSEMBLY? ");
    con_.ShowAt(22, 35, rec_.IsAssembly() ? "YES" : "NO");
    con_.ShowAt(22, 50, "IS THIS ITEM TAXABLE? ");
    con_.ShowAt(22, 75, rec_.Taxable() == 'Y' ? "YES" : "NO");
  }

  // A number typed at (row, col); nothing for 0 or an empty answer.
  std::optional<float> NewValue(int row, int col, std::string_view prompt = "") {
    const auto v =
        static_cast<float>(AskNumberAt(con_, row, col, prompt, false, NumberKind::Single, kRedo));
    if (v == 0) return std::nullopt;
    return v;
  }

  // The edit form; false when the clerk does not write the record.
  bool EditForm() {
    const bool was_assembly = rec_.IsAssembly();
    const std::string assembly_default = was_assembly ? "Y" : "N";
    int n = mode_ == EntryMode::Add ? 0 : BreakCountValue(rec_.BreakCount());
    if (mode_ == EntryMode::Add) {
      Heading();
      Box(false);
      description_col_ = 2;
      break_col_.fill(20);
    } else {
      Blank(con_, 23, 1, 80);  // the question just answered
    }
    for (;;) {
      // Description. The echo of a text longer than the field runs on over the rest of row 5
      // (the box's lines and the other values): that part of the row is put back as it was.
      const std::string beyond_field = con_.screen().Text(5, 27, 54);
      const std::string description = AskLineAt(con_, 5, description_col_, "", false, kRedo);
      con_.ShowAt(5, 27, beyond_field);
      if (!description.empty()) {
        rec_.SetDescription(description);
        const std::string shown = TrimRight(rec_.Description());
        // The whole field inside the box, so no echo of a longer typed text is left.
        Blank(con_, 5, 2, 25);
        description_col_ = Centred(14, shown);
        con_.ShowAt(5, description_col_, shown);
      }
      // Reorder level.
      if (auto v = NewValue(5, 51)) {
        rec_.SetReorderLevel(*v);
        // Shown as a number in a line of output (the blank that follows it included), then 7
        // blanks: ten columns, the width of the level shown before.
        con_.ShowAt(5, 51, NumberShown(*v) + "       ");
      }
      // Price breaks.
      const std::string breaks = AskLineAt(con_, 5, 71, "", false, kRedo);
      if (!breaks.empty()) {
        const double value = TextToNumber(breaks);
        // Beyond four the form asks for four; a huge or odd value must not overflow the count.
        n = std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0, 99.0)) : 0;
        Blank(con_, 5, 66, 13);
        con_.ShowAt(5, 71, FormatPicture("#", value));
        // The count kept is the number of breaks the form asks for below, so the sale prices by
        // the breaks the clerk typed (12 or 5 would otherwise keep '1' or a count read as 0).
        rec_.SetBreakCount(static_cast<char>('0' + LaidOut(n)));
      }
      const int laid = LaidOut(n);
      PriceArea(laid, true);
      for (int i = 1; i <= laid; ++i) {
        const BreakRow& b = kBreakRows[static_cast<std::size_t>(i - 1)];
        const int col = break_col_[static_cast<std::size_t>(i - 1)];
        if (auto v = NewValue(b.row + 1, col)) {
          rec_.SetBreak(i, *v);
          if (i == 1) {
            Blank(con_, b.row + 1, 2, 21);
            con_.ShowAt(b.row + 1, col, SingleToText(*v));
          } else {
            con_.ShowAt(b.row + 1, col, FormatPicture("######", *v));
          }
        }
        Blank(con_, b.row, b.range_col, 80 - b.range_col);
        con_.ShowAt(b.row, b.range_col, RangeLabel(rec_, i));
        if (auto v = NewValue(b.row + 1, 54, "$")) {
          rec_.SetPrice(i, *v);
          con_.ShowAt(b.row + 1, 54, FormatPicture("$######.####", *v));
        }
      }
      const auto [open_row, open_col] = kOpenRows[static_cast<std::size_t>(laid)];
      Blank(con_, open_row, open_col, 80 - open_col);
      con_.ShowAt(open_row, open_col, OpenRangeLabel(rec_, laid, true));
      const auto open_price = laid == 4 ? NewValue(20, 55) : NewValue(open_row + 1, 54, "$");
      if (open_price) {
        rec_.SetPrice(laid + 1, *open_price);
        con_.ShowAt(open_row + 1, 54, FormatPicture("$######.####", *open_price));
      }
      // Assembly and taxable.
      Blank(con_, 22, 1, 80);
      con_.ShowAt(22, 1, "IS THIS ITEM AN ASSEMBLY? Y OR N [" + assembly_default + "]    ");
      const std::string answer = AskInBracket(con_, 22, 34);
      assembly_answer_ = answer.empty() ? assembly_default : UpperCase(answer);
      if (assembly_answer_ == "Y") rec_.SetAssembly(true);
      con_.ShowAt(22, 50, "IS THIS ITEM TAXABLE? [" + std::string(1, rec_.Taxable()) + "] ");
      Blank(con_, 22, 75, 3);
      const std::string taxable = UpperCase(AskInBracket(con_, 22, 72));
      if (taxable == "Y" || taxable == "N") {
        rec_.SetTaxable(taxable[0]);
      } else if (rec_.Taxable() != 'N') {
        rec_.SetTaxable('Y');
      }
      Blank(con_, 23, 1, 80);
      if (AskBracketedYesNo(con_, 23, 1, kEntriesCorrect)) break;
    }
    Blank(con_, 23, 1, 80);
    if (!AskBracketedYesNo(con_, 23, 1, "DO YOU WANT TO WRITE THIS RECORD TO DISK? Y OR N [N]"))
      return false;
    if (mode_ == EntryMode::Change) {
      if (assembly_answer_ == "N")
        assembly_ = false;
      else if (assembly_answer_ == "Y")
        assembly_ = true;
      else
        assembly_ = was_assembly;
    } else {
      assembly_ = assembly_answer_ == "Y";
    }
    rec_.SetAssembly(assembly_);
    return true;
  }

  void UnitScreen() {
    con_.ClearScreen();
    con_.ShowAt(5, 1, "SELECT THE UNIT OF MEASURE");
    con_.ShowAt(7, 3, "CODE           UNIT");
    for (char code = '1'; code <= '7'; ++code)
      con_.ShowAt(8 + (code - '1'), 3,
                  std::string(1, code) + "-             " + UnitFormName(code));
    con_.ShowAt(16, 1, "ENTER A NUMBER 1 THROUGH 7");
    const std::string key = con_.WaitKey();
    const char code = key.empty() ? ' ' : UpperCase(key.substr(0, 1))[0];
    Blank(con_, 16, 1, 80);
    con_.ShowAt(16, 1, "UNIT OF MEASURE ENTERED IS ");
    if (code >= '1' && code <= '7') con_.Show(UnitFormName(code));
    con_.Pause(3);
    rec_.SetUnitCode(code);
  }

  // --- The three modes

  void Add() {
    rec_ = StockRecord::Empty();
    if (!EditForm()) return;
    UnitScreen();
    const StoreResult added = store_.AddItem(typed_, rec_, slot_);
    for (; getting_stocks_ > 0; --getting_stocks_) ShowGettingStocks(con_);
    if (added == StoreResult::FileFull) {
      con_.ClearScreen();
      con_.ShowAt(12, 1, "THE STOCK FILE IS FULL - THE ITEM HAS NOT BEEN STORED");
      con_.MoveCursor(14, 1);
      con_.AskLine(kPressReturn, false);
      return;
    }
    LocationDialog(con_, store_, typed_, slot_);
    FollowUps();
  }

  void Modify() {
    ItemForm();
    if (!AskBracketedYesNo(con_, 23, 1, kEntriesCorrect)) {
      if (!EditForm()) return;
      UnitScreen();
      store_.ChangeItem(slot_, rec_, assembly_);
    } else {
      assembly_answer_ = rec_.IsAssembly() ? "Y" : "N";
    }
    LocationDialog(con_, store_, typed_, slot_);
    FollowUps();
  }

  void Delete() {
    ItemForm();
    con_.MoveCursor(23, 1);
    if (!AskYesNo(con_, "DO YOU WANT TO DELETE THE ABOVE RECORD? Y OR N", true, YesNo::No)) return;
    const DeleteResult result = store_.DeleteItem(slot_);
    if (result.deleted) return;
    // Its assemblies would go on selling from whatever item next takes its slot: the clerk
    // takes it out of them (or deletes them) first.
    std::string text = "NOT DELETED - IT IS A COMPONENT OF ";
    for (std::size_t i = 0; i < result.used_by.size(); ++i)
      text += (i > 0 ? ", " : "") + result.used_by[i];
    if (text.size() > 80) text = text.substr(0, 76) + " ...";
    Blank(con_, 23, 1, 80);
    con_.ShowAt(23, 1, text);
    con_.MoveCursor(24, 1);
    con_.AskLine(kPressReturn, false);
  }

  void FollowUps() {
    Blank(con_, 23, 1, 80);
    const bool purchases =
        AskBracketedYesNo(con_, 23, 1,
                          mode_ == EntryMode::Add
                              ? "DO YOU WANT TO ADD PURCHASES NOW? Y OR N [N]"
                              : "DO YOU WANT TO MODIFY PURCHASES (CHANGE QUANITY) NOW? Y OR N [N]");
    if (purchases) PurchaseDialog(con_, store_, typed_, slot_);
    if (assembly_answer_ == "N" || assembly_answer_.empty()) return;
    if (assembly_answer_ == "Y") {
      Blank(con_, 23, 1, 80);
      bool components;
      if (mode_ == EntryMode::Add) {
        components = AskBracketedYesNo(con_, 23, 1, "ADD COMPONENTS FOR THE ITEM? Y OR N [N]");
      } else {
        con_.ShowAt(23, 1, "MODIFY COMPONENTS FOR THE ITEM? Y OR N [N]");
        Blank(con_, 23, 43, 5);
        components = AskBracketedYesNo(con_, 23, 40, "[N]");
      }
      if (!components) return;
    }
    ComponentDialog(con_, store_, typed_, slot_);
  }

  Console& con_;
  const Installation& inst_;
  EntryMode mode_;
  int getting_stocks_ = 0;  // the notices of the last add, shown once it is over
  StockStore store_;
  std::string typed_;
  std::int64_t slot_ = 0;
  StockRecord rec_;
  int description_col_ = 2;
  std::array<int, 4> break_col_{20, 20, 20, 20};
  std::string assembly_answer_;
  bool assembly_ = false;
};

}  // namespace

void StockMaintenance(Console& con, const Installation& inst, EntryMode mode) {
  Maintenance(con, inst, mode).Run();
}

}  // namespace shelfward
