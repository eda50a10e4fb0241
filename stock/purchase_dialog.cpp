// The purchase dialogue: an item's lots listed, then one add, a run of changes or a run of
// deletions, each by purchase date.
#include <optional>
#include <string>

#include "forms/dialogue.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_screens.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

// Lists and edits the purchase lots of one stock item, with questions going through Console and
// reads and writes through StockStore. PurchaseDialog builds one Purchases for the item's slot and
// calls Run, which prints the lots, takes a letter and hands over once to Add, Change or Delete.
// Change and Delete find a lot by its date number through LotDated, then give its record number to
// the store. No lots are kept between steps: List and LotDated each read the item again, so they
// see what the last write left.
class Purchases {
 public:
  Purchases(Console& con, StockStore& store, std::string_view typed, std::int64_t slot)
      : con_(con), store_(store), typed_(typed), slot_(slot) {}

  void Run() {
    List();
    con_.ShowLine("PRESS <C> TO CHANGE , <A> TO ADD, OR <D> TO DELETE A PURCHASE");
    for (;;) {
      const std::string answer =
          UpperCase(con_.AskLine("PRESS <RETURN> TO LEAVE ALL RECORDS AS THEY ARE  ", false));
      if (answer.empty()) break;
      if (answer == "A") {
        Add();
        break;
      }
      if (answer == "C") {
        Change();
        break;
      }
      if (answer == "D") {
        Delete();
        break;
      }
      con_.ShowLine("INVALID ENTRY-TRY AGAIN");
    }
    con_.AskLine("PRESS ANY KEY TO CONTINUE", true);
  }

 private:
  // Read afresh at each call because adding or releasing a lot can alter the item's own record:
  // after its last lot goes, PurchaseHead is 0 and PurchaseFlag 254. A copy kept from before would
  // lead to the wrong chain.
  StockRecord Item() const { return store_.ItemAt(slot_); }

  void List() {
    con_.ClearScreen();
    con_.ShowAt(1, 26, "INVENTORY ON HAND PURCHASE RECORD");
    con_.ShowAt(2, 34, "STOCK NUMBER " + typed_);
    con_.ShowAt(4, 1, "PURCHASE DATE            PURCHASE PRICE            PURCHASE QUANITY");
    con_.MoveCursor(5, 1);
    // One reading of the item serves both the rows and the total.
    const StockRecord item = Item();
    for (const Lot& lot : store_.Lots(item)) {
      const PictureValue values[] = {PurchaseDateText(lot.data.PurchaseDate()),
                                     static_cast<double>(lot.data.PurchasePrice()),
                                     static_cast<double>(lot.data.PurchaseQuantity())};
      con_.ShowLine(
          FormatPicture("  \\       \\                $######.##                  ######", values));
    }
    con_.ShowLine();
    con_.ShowLine("TOTAL QUANITY: " + SingleToText(store_.OnHandQuantity(item)));
  }

  // The first lot of the item with this date number.
  std::optional<Lot> LotDated(float date) const {
    // Exact comparison of floats works because a date is a whole number of at most six digits,
    // 01/05/92 being 10592. Of two lots with the same date only the earlier in the chain is found;
    // the later one is reached once the first is deleted or given another date.
    for (const Lot& lot : store_.Lots(Item()))
      if (lot.data.PurchaseDate() == date) return lot;
    return std::nullopt;
  }

  void Add() {
    con_.ClearScreen();
    float date = 0, price = 0, quantity = 0;
    // The notice for a refused answer goes to row 8, below the three questions, so it overwrites
    // none of them.
    constexpr RedoAt kRedo{8, 1};
    for (;;) {
      // Asked again after "N": the answers given before are blanked, so that no tail of a
      // longer one is left beside a shorter one.
      for (int row : {5, 6, 7, 10}) Blank(con_, row, 1, 79);
      con_.ShowAt(5, 1, "ENTER PURCHASE DATE (IN THE FORM dd/mm/yy): ");
      date = PurchaseDateNumber(AskLineAt(con_, 5, 56, "", true, kRedo));
      con_.ShowAt(6, 1, "PURCHASE PRICE PER UNIT: ");
      price = static_cast<float>(AskNumberAt(con_, 6, 56, "", true, NumberKind::Single, kRedo));
      con_.ShowAt(7, 1, "PURCHASE QUANITY: ");
      quantity = static_cast<float>(AskNumberAt(con_, 7, 56, "", true, NumberKind::Single, kRedo));
      con_.MoveCursor(10, 1);
      if (AskYesNo(con_, "ARE THE ABOVE ENTRIES CORRECT? Y OR N", true, YesNo::Yes)) break;
    }
    // AddLot takes quantity before price, while ChangeLot takes price before quantity. All are
    // floats, so a swap would compile unnoticed.
    if (store_.AddLot(slot_, typed_, date, quantity, price) == StoreResult::FileFull) {
      con_.ShowAt(12, 1, "THE PURCHASE FILE IS FULL - THE PURCHASE HAS NOT BEEN STORED");
      // Run's closing prompt is written at the cursor, so this puts it under the notice.
      con_.MoveCursor(13, 1);
    }
  }

  // A number typed at column 29 of `row`, just before the value shown at column 30; the old
  // value for 0 or an empty answer. The value taken is then shown in place of the answer, so
  // that no digit of the old value is left beside it.
  float Kept(int row, float old) {
    const auto v =
        static_cast<float>(AskNumberAt(con_, row, 29, "", false, NumberKind::Single, {10, 1}));
    // Since 0 means "keep", a price or quantity cannot be set to 0 here: with 30 on file, typing
    // 25 gives 25, and typing 0 gives 30.
    const float taken = v == 0 ? old : v;
    Blank(con_, row, 29, 51);
    con_.ShowAt(row, 30, SingleToText(taken));
    return taken;
  }

  void Change() {
    for (;;) {
      con_.ClearScreen();
      con_.ShowAt(1, 23, "CHANGE ON-HAND INVENTORY PURCHASE RECORD");
      con_.ShowAt(2, 35, "STOCK NUMBER " + typed_);
      const float date = PurchaseDateNumber(AskLineAt(
          con_, 4, 1, "ENTER DATE TO BE CHANGED (IN THE FORM mm/dd/yy): ", false, {5, 1}));
      // A copy of the lot, which r below refers into; it must stay alive until ChangeLot has used
      // its record number.
      const auto lot = LotDated(date);
      if (!lot) {
        if (AskYesNo(con_, "DATE NOT FOUND-DO YOU WANT TO ENTER ANOTHER DATE? Y OR N", true,
                     YesNo::No))
          continue;
        return;
      }
      const PurchaseRecord& r = lot->data;
      con_.ShowAt(5, 1, "RECORD NUMBER: ");
      con_.ShowAt(5, 30, SingleToText(static_cast<float>(lot->record)));
      const std::pair<std::string_view, float> rows[] = {{"DATE:", r.PurchaseDate()},
                                                         {"PRICE:", r.PurchasePrice()},
                                                         {"QUANITY:", r.PurchaseQuantity()}};
      int row = 6;
      for (const auto& [label, value] : rows) {
        con_.ShowAt(row, 1, label);
        con_.ShowAt(row, 30, SingleToText(value));
        ++row;
      }
      constexpr std::string_view kCorrect = "ARE THE ABOVE ENTRIES CORRECT? Y OR N? [Y]";
      if (AskBracketedYesNo(con_, 15, 1, kCorrect)) {
        con_.MoveCursor(16, 1);
        if (AskYesNo(con_, "DO YOU WANT TO CHANGE ANOTHER RECORD? Y OR N", true, YesNo::No))
          continue;
        return;
      }
      float new_date = r.PurchaseDate(), price = r.PurchasePrice(), quantity = r.PurchaseQuantity();
      // Each pass starts from the values taken in the one before, not from those on file. After a
      // price of 3 is changed to 4 and "N" is answered, Enter at the price keeps 4.
      do {
        con_.ShowAt(6, 1, "DATE:");
        // The date is read here as a plain number, without PurchaseDateNumber, so 01/15/92 is
        // entered as 11592.
        new_date = Kept(6, new_date);
        con_.ShowAt(7, 1, "PRICE:");
        price = Kept(7, price);
        con_.ShowAt(8, 1, "QUANITY:");
        quantity = Kept(8, quantity);
      } while (!AskBracketedYesNo(con_, 15, 1, kCorrect));
      // The first write of the change: until the entries are confirmed, the new values exist only
      // in the locals.
      store_.ChangeLot(lot->record, new_date, price, quantity);
      if (!AskBracketedYesNo(con_, 16, 1, "DO YOU WANT TO CHANGE ANOTHER RECORD? Y OR N? [N]"))
        return;
    }
  }

  void Delete() {
    for (;;) {
      con_.ClearScreen();
      const float date = PurchaseDateNumber(AskLineAt(
          con_, 3, 1, "ENTER THE PURCHASE DATE THAT YOU WISH TO DELETE (mm/dd/yy)", true, {4, 1}));
      const auto lot = LotDated(date);
      std::string_view question =
          "DATE ENTERED DOES NOT EXIST-DO YOU WANT TO DELETE ANOTHER DATE? Y OR N";
      if (lot) {
        // Releasing can move another lot into the freed record: with lots in records 1 and 2,
        // deleting the first leaves the second in record 1. Record numbers found earlier are then
        // stale, so each pass looks its date up anew.
        store_.ReleaseLot(slot_, lot->record);
        question = "PURCHASE HAS BEEN DELETED-DO YOU WANT TO DELETE ANOTHER DATE? Y OR N";
      }
      if (!AskYesNo(con_, question, true, YesNo::No)) return;
    }
  }

  Console& con_;
  StockStore& store_;
  // An owned copy of the number as typed, for the headings and for AddLot; the item itself is
  // found by slot_.
  std::string typed_;
  std::int64_t slot_;
};

}  // namespace

void PurchaseDialog(Console& con, StockStore& store, std::string_view typed_number,
                    std::int64_t slot) {
  Purchases(con, store, typed_number, slot).Run();
}

}  // namespace shelfward
