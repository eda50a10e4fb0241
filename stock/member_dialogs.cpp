// The location and component dialogues. Both list an owned chain of the item one row each from
// row 4, then let the clerk confirm it, change one member, delete one or add more; a list holds
// at most 18 members. What differs (the columns, what is typed for a member, the check of a
// component's number, the store operations) is given by each dialogue's subclass.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "forms/dialogue.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_number.h"
#include "stock/stock_screens.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr std::string_view kPressReturn = "PRESS RETURN TO CONTINUE";
constexpr int kMaxMembers = 18;
// The change / add / delete dialogue below a list takes five rows; it starts no lower than this,
// so that no answer is typed on row 24 (its line end would scroll the screen).
constexpr int kLastDialogueRow = 19;
// Where an answer that is refused and asked again in place is reported: row 24 is free while
// members are typed.
constexpr RedoAt kRedo{24, 1};

struct ListTexts {
  std::string_view none;     // "NO LOCATIONS FOR THIS STOCK ITEM LISTED"
  std::string_view no_more;  // "NO MORE LOCATIONS"
  std::string_view correct;  // "ARE THE ABOVE LOCATIONS CORRECT? Y OR N [Y]"
  std::string_view choices;  // "PRESS <C> TO CHANGE , <A> TO ADD, OR <D> TO DELETE A LOCATION"
  std::string_view delete_prompt;
  std::string_view modify_prompt;
  std::string_view no_room;    // "NO MORE ROOM FOR LOCATIONS"
  std::string_view file_full;  // the mended report of a full file
};

class MemberDialog {
 public:
  MemberDialog(Console& con, StockStore& store, std::string_view typed, std::int64_t slot,
               const ListTexts& texts)
      : con_(con), store_(store), typed_(typed), slot_(slot), texts_(texts) {}
  virtual ~MemberDialog() = default;

  void Run() {
    Heading();
    Reload();
    if (Count() == 0) {
      con_.ShowAt(4, 1, texts_.none);
      if (!AskBracketedYesNo(con_, 5, 1, "DO YOU WANT TO ADD THEM AT THIS TIME? Y OR N [N]"))
        return;
      Blank(con_, 4, 1, 80);
      Blank(con_, 5, 1, 80);
      EnterAndStore(4, 1);
      return;
    }
    int from = 1;
    for (;;) {
      for (int k = from; k <= Count(); ++k) ShowMember(k + 3, k);
      const int question = Count() + 5;
      con_.ShowAt(question - 1, 1, texts_.no_more);
      if (AskBracketedYesNo(con_, question, 1, texts_.correct)) {
        PressReturn(question + 1);
        return;
      }
      // The rows of the change / add / delete dialogue: below the list, or from row 20 on
      // (over its last members) when the list is too long for five more rows.
      const int dialogue = std::min(question, kLastDialogueRow);
      const int covered = dialogue - 3;  // the first member whose row the dialogue takes
      BlankRows(dialogue, question);
      con_.ShowAt(dialogue, 1, texts_.choices);
      con_.MoveCursor(dialogue + 1, 1);
      const std::string action =
          UpperCase(con_.AskLine("PRESS <RETURN> TO LEAVE ALL RECORDS AS THEY ARE  ", false));
      if (action == "D") {
        const int k = AskPosition(dialogue + 3, texts_.delete_prompt);
        BlankRows(dialogue, dialogue + 4);
        Release(k);
        Blank(con_, k + 3, 1, 80);
        return;
      }
      if (action == "C") {
        const int k = AskPosition(dialogue + 3, texts_.modify_prompt);
        BlankRows(dialogue, dialogue + 4);
        con_.ShowAt(k + 3, 1, Numbered(k));
        Change(k + 3, k);
        if (k == Count()) return;
        BlankRows(std::min(question - 1, dialogue), question + 4);
        Reload();
        from = std::min(k + 1, covered);
        continue;
      }
      if (action == "A") {
        BeforeAdding();
        BlankRows(std::min(question - 1, dialogue), question + 4);
        for (int k = covered; k <= Count(); ++k) ShowMember(k + 3, k);
        EnterAndStore(Count() + 4, Count() + 1);
      }
      return;
    }
  }

 protected:
  virtual void Heading() = 0;
  virtual void Reload() = 0;
  virtual int Count() const = 0;
  virtual void ShowMember(int row, int k) = 0;
  // One new member typed on `row`; false when the clerk typed N (nothing added).
  virtual bool EnterOne(int row) = 0;
  virtual StoreResult StoreEntered() = 0;
  virtual void Change(int row, int k) = 0;
  virtual void Release(int k) = 0;
  virtual void BeforeAdding() {}

  static std::string Numbered(int k) { return SingleToText(static_cast<float>(k)) + ")"; }

  // A line typed at (row, col), asked again in place when refused.
  std::string AskText(int row, int col) { return AskLineAt(con_, row, col, "", false, kRedo); }
  // A number typed at (row, col), asked again in place when it is none.
  double AskNumber(int row, int col, NumberKind kind) {
    return AskNumberAt(con_, row, col, "", false, kind, kRedo);
  }
  // A whole number typed at (row, col), converted as the lists keep it (rounded to the nearest,
  // halves to even); one beyond the 32 bits of the record is asked again too.
  std::int32_t AskWhole(int row, int col) {
    for (bool refused = false;; refused = true) {
      const double v = std::nearbyint(AskNumber(row, col, NumberKind::Double));
      if (v >= -2147483648.0 && v <= 2147483647.0) {
        if (refused) Blank(con_, kRedo.row, kRedo.col, 15);
        return static_cast<std::int32_t>(v);
      }
      Blank(con_, row, col, 80 - col);
      con_.ShowAt(kRedo.row, kRedo.col, "Redo from start");
    }
  }

  Console& con_;
  StockStore& store_;
  std::string typed_;
  std::int64_t slot_;

 private:
  // Waits at "PRESS RETURN TO CONTINUE" on `row`. Below a full list that is row 24, the
  // window's last row, where the line end of the answer would scroll the whole list up a row:
  // the window takes in row 25 for that one answer.
  void PressReturn(int row) {
    Screen& screen = con_.screen();
    const int top = screen.WindowTop(), bottom = screen.WindowBottom();
    if (row == bottom && bottom < Screen::kRows) con_.SetWindow(top, bottom + 1);
    con_.MoveCursor(row, 1);
    con_.AskLine(kPressReturn, false);
    con_.SetWindow(top, bottom);
  }

  void BlankRows(int first, int last) {
    for (int row = first; row <= std::min(last, 24); ++row) Blank(con_, row, 1, 79);
  }

  // A position in the list, asked until it is one. The line is judged here, so that a text that
  // is no number is refused like a number outside the list, on the row below and asked again on
  // the same row: the console's "Redo from start" would ask two rows further down, which below
  // a long list reached row 24, and its line end scrolled the list off its rows.
  int AskPosition(int row, std::string_view prompt) {
    for (;;) {
      con_.MoveCursor(row, 1);
      const std::optional<double> k = ParseNumber(con_.AskPlainLine(prompt));
      if (k && *k >= 1 && *k <= Count() && *k == std::floor(*k)) return static_cast<int>(*k);
      ShowNotice(con_, row + 1, 1, "INVALID LOCATION NUMBER", 2);
      BlankRows(row, row + 1);
    }
  }

  // New members from `row` on, numbered from `k`, then written all at once.
  void EnterAndStore(int row, int k) {
    if (k > kMaxMembers) {
      con_.ShowAt(row, 1, texts_.no_room);
      con_.MoveCursor(row + 1, 1);
      con_.AskLine("PRESS RETURN TO CONTINUE ", false);
      return;
    }
    for (;; ++row, ++k) {
      con_.ShowAt(row, 1, Numbered(k));
      if (!EnterOne(row)) break;
      if (k >= kMaxMembers) {
        con_.ShowAt(row + 1, 1, texts_.no_room);
        con_.MoveCursor(row + 2, 1);
        con_.AskLine("PRESS RETURN TO CONTINUE ", false);
        break;
      }
    }
    if (StoreEntered() == StoreResult::FileFull) {
      con_.ClearScreen();
      con_.ShowAt(12, 1, texts_.file_full);
      con_.MoveCursor(14, 1);
      con_.AskLine(kPressReturn, false);
    }
  }

  const ListTexts& texts_;
};

// --- Locations ----------------------------------------------------------------------------------

constexpr ListTexts kLocationTexts{
    "NO LOCATIONS FOR THIS STOCK ITEM LISTED",
    "NO MORE LOCATIONS",
    "ARE THE ABOVE LOCATIONS CORRECT? Y OR N [Y]",
    "PRESS <C> TO CHANGE , <A> TO ADD, OR <D> TO DELETE A LOCATION",
    "ENTER LOCATION NUMBER YOU WISH TO DELETE ",
    "ENTER LOCATION NUMBER YOU WISH TO MODIFY ",
    "NO MORE ROOM FOR LOCATIONS",
    "THE LOCATION FILE IS FULL - THE NEW LOCATIONS HAVE NOT BEEN STORED",
};

class Locations : public MemberDialog {
 public:
  Locations(Console& con, StockStore& store, std::string_view typed, std::int64_t slot)
      : MemberDialog(con, store, typed, slot, kLocationTexts) {}

 private:
  void Heading() override {
    con_.ClearScreen();
    const std::string number = Trim(typed_);
    const int col =
        40 - static_cast<int>(std::floor((static_cast<double>(number.size()) + 33) / 2));
    con_.ShowAt(1, col, "STOCK NUMBER " + number + " LOCATION DATA ENTRY");
    con_.ShowAt(3, 1, "NUMBER          LOCATION          INVENTORY NUMBER");
  }
  void Reload() override { places_ = store_.Locations(store_.ItemAt(slot_)); }
  int Count() const override { return static_cast<int>(places_.size()); }
  void ShowMember(int row, int k) override {
    const Place& p = places_[static_cast<std::size_t>(k - 1)];
    Blank(con_, row, 1, 79);
    con_.ShowAt(row, 1, Numbered(k));
    con_.ShowAt(row, 20, p.data.LocationText());
    con_.ShowAt(row, 41, DoubleToText(p.data.LocationQuantity()));
    con_.ShowAt(row, 60, DoubleToText(static_cast<double>(p.record)));
  }
  // A location text typed at column 20 of `row`. The echo of a text longer than its column
  // runs on over the quantity and record number: that part of the row is put back as it was.
  std::string AskPlace(int row) {
    const std::string beyond = con_.screen().Text(row, 41, 39);
    std::string text = AskText(row, 20);
    con_.ShowAt(row, 41, beyond);
    return text;
  }
  bool EnterOne(int row) override {
    const std::string text = UpperCase(AskPlace(row));
    const std::int32_t quantity = AskWhole(row, 42);
    if (text == "N") return false;
    entered_.push_back({text, quantity});
    return true;
  }
  StoreResult StoreEntered() override { return store_.AddLocations(slot_, typed_, entered_); }
  void Change(int row, int k) override {
    const Place& p = places_[static_cast<std::size_t>(k - 1)];
    NewPlace place{TrimRight(p.data.LocationText()), p.data.LocationQuantity()};
    const std::string text = AskPlace(row);
    if (!text.empty()) {
      place.text = UpperCase(text);
      Blank(con_, row, 20, 21);
      con_.ShowAt(row, 20, place.text.substr(0, 15));
    }
    const std::int32_t quantity = AskWhole(row, 43);
    if (quantity != 0) {
      place.quantity = quantity;
      Blank(con_, row, 41, 18);
      con_.ShowAt(row, 43, DoubleToText(quantity));
    }
    store_.ChangeLocation(p.record, place, typed_, slot_);
  }
  void Release(int k) override {
    store_.ReleaseLocation(slot_, places_[static_cast<std::size_t>(k - 1)].record);
  }

  std::vector<Place> places_;
  std::vector<NewPlace> entered_;
};

// --- Components ---------------------------------------------------------------------------------

constexpr ListTexts kComponentTexts{
    "NO COMPONENTS FOR THIS ASSEMBLY LISTED",
    "NO MORE COMPONENTS",
    "ARE THE ABOVE ITEMS CORRECT? Y OR N [Y]",
    "PRESS <C> TO CHANGE , <A> TO ADD, OR <D> TO DELETE A COMPONENT",
    "ENTER COMPONENT NUMBER YOU WISH TO DELETE ",
    "ENTER COMPONENT NUMBER YOU WISH TO MODIFY ",
    "NO MORE ROOM FOR COMPONENTS",
    "THE COMPONENT FILE IS FULL - THE NEW COMPONENTS HAVE NOT BEEN STORED",
};

class Components : public MemberDialog {
 public:
  Components(Console& con, StockStore& store, std::string_view typed, std::int64_t slot)
      : MemberDialog(con, store, typed, slot, kComponentTexts) {}

 private:
  void Heading() override {
    con_.ClearScreen();
    con_.ShowAt(1, 27, "ASSEMBLY COMPONENT DATA ENTRY");
    con_.ShowAt(2, 35, "STOCK NUMBER " + typed_);
    con_.ShowAt(3, 1, "COMPONENT NO.     ITEM STOCKNUMBER          NO. REQUIRED IN ASSEMBLY");
  }
  void Reload() override {
    const StockRecord item = store_.ItemAt(slot_);
    parts_ = store_.Components(item);
  }
  int Count() const override { return static_cast<int>(parts_.size()); }
  void ShowMember(int row, int k) override {
    const Part& p = parts_[static_cast<std::size_t>(k - 1)];
    Blank(con_, row, 1, 79);
    con_.ShowAt(row, 1, Numbered(k));
    con_.ShowAt(row, 20, p.data.ComponentNumber());
    con_.ShowAt(row, 56, SingleToText(p.data.QuantityRequired()));
  }
  void BeforeAdding() override {
    con_.ShowAt(23, 1, "ENTER <N> FOR ITEM STOCKNUMBER TO STOP ADDING COMPONENTS TO ASSEMBLY");
  }

  // The component number typed at (row, 20), asked again until it names an item on file (N is
  // taken as it is). The notice of a number not on file goes `notice_below` rows down.
  std::string AskComponent(int row, int notice_below, std::int64_t& slot, bool empty_keeps) {
    for (;;) {
      Blank(con_, row, 20, 36);
      const std::string typed = AskText(row, 20);
      if (empty_keeps && typed.empty()) return typed;
      const std::string number = UpperCase(typed);
      if (number == "N" && !empty_keeps) return number;
      con_.ShowAt(row, 20, number);
      con_.MoveCursor(row + 1, 1);
      const bool valid =
          CheckStockNumber(con_, number, store_.caps()).verdict == StockNumberVerdict::Valid;
      if (valid) {
        if (const auto found = store_.FindItem(number)) {
          slot = found->slot;
          return number;
        }
        ShowNotice(con_, row + notice_below, 1, "RECORD NOT IN STOCK-ENTER AGAIN", 2);
        Blank(con_, row + notice_below, 1, 79);
      } else {
        Blank(con_, row + 1, 1, 79);
      }
    }
  }

  bool EnterOne(int row) override {
    std::int64_t slot = 0;
    const std::string number = AskComponent(row, 1, slot, false);
    const auto required = static_cast<float>(AskNumber(row, 56, NumberKind::Single));
    if (number == "N") return false;
    entered_.push_back({number, slot, required});
    return true;
  }
  StoreResult StoreEntered() override { return store_.AddComponents(slot_, entered_); }
  void Change(int row, int k) override {
    const Part& p = parts_[static_cast<std::size_t>(k - 1)];
    NewPart part{TrimRight(p.data.ComponentNumber()), p.data.ComponentSlotNumber(),
                 p.data.QuantityRequired()};
    std::int64_t slot = 0;
    const std::string number = AskComponent(row, 3, slot, true);
    if (!number.empty()) {
      part.number = number;
      part.slot = slot;
    } else {
      con_.ShowAt(row, 20, p.data.ComponentNumber());
    }
    const auto required = static_cast<float>(AskNumber(row, 56, NumberKind::Single));
    if (required != 0) {
      part.required = required;
      Blank(con_, row, 56, 20);
      con_.ShowAt(row, 56, SingleToText(required));
    }
    store_.ChangeComponent(p.record, part);
  }
  void Release(int k) override {
    store_.ReleaseComponent(slot_, parts_[static_cast<std::size_t>(k - 1)].record);
  }

  std::vector<Part> parts_;
  std::vector<NewPart> entered_;
};

}  // namespace

void LocationDialog(Console& con, StockStore& store, std::string_view typed_number,
                    std::int64_t slot) {
  Locations(con, store, typed_number, slot).Run();
}

void ComponentDialog(Console& con, StockStore& store, std::string_view typed_number,
                     std::int64_t slot) {
  Components(con, store, typed_number, slot).Run();
}

}  // namespace shelfward
