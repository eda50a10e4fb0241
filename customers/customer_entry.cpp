#include "customers/customer_entry.h"

#include <array>
#include <cmath>
#include <string>

#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "customers/customer_store.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr std::string_view kTemplate = "(   )    -    ";
constexpr std::string_view kCorrect = "ARE THE ABOVE ENTRIES CORRECT? Y OR N  [Y]";
constexpr std::string_view kWrite = "DO YOU WANT TO WRITE THIS RECORD TO DISK? Y OR N  [Y]";
constexpr std::string_view kPressReturn = "PRESS RETURN TO CONTINUE";

// The key the clerk selected the customer by, and the telephone as the forms show it.
struct Key {
  CustomerKey id;
  std::string display = " ";  // the telephone in the template's shape; " " for a name key
  bool ByPhone() const { return id.ByPhone(); }
};

// A number shown in a line of output: its text and the blank after it.
std::string NumberShown(std::int64_t n) { return SingleToText(static_cast<float>(n)) + " "; }

// The stored customer as the change and delete screens show it (the telephone comes from the
// key, below the table).
constexpr FormField<CustomerRecord> kShownFields[] = {
    {3, "FIRST NAME AND MIDDLE INITIAL: ", 34, &CustomerRecord::FirstName, nullptr},
    {4, "LAST NAME: ", 34, &CustomerRecord::LastName, nullptr},
    {5, "STREET:    ", 34, &CustomerRecord::Street, nullptr},
    {6, "CITY:      ", 34, &CustomerRecord::City, nullptr},
    {7, "STATE:     ", 34, &CustomerRecord::State, nullptr},
    {8, "ZIPCODE:   ", 34, &CustomerRecord::ZipCode, nullptr},
};

// The address part of the entry form, after the two names.
constexpr FormField<CustomerRecord> kAddressFields[] = {
    {5, "STREET:   ", 34, nullptr, &CustomerRecord::SetStreet},
    {6, "CITY:     ", 34, nullptr, &CustomerRecord::SetCity},
    {7, "STATE:    ", 34, nullptr, &CustomerRecord::SetState},
    {8, "ZIPCODE:  ", 34, nullptr, &CustomerRecord::SetZipCode},
};

enum class Next { Restart, End };

class EntryRun {
 public:
  EntryRun(Console& con, const Installation& inst, EntryMode mode)
      : con_(con), inst_(inst), mode_(mode), store_(inst, [this] { ++released_; }) {}

  void Run() {
    for (;;) {
      con_.ClearScreen();
      ShowSelectionMenu(con_);
      std::string choice;
      do choice = con_.WaitKey();
      while (choice != "1" && choice != "2");
      Key key;
      if (choice == "1") {
        if (!TakeTelephone(key)) continue;
      } else {
        TakeName(key);
      }
      if (Lookup(key) == Next::End) return;
    }
  }

 private:
  std::string Word() const {
    return mode_ == EntryMode::Add ? "ADD" : mode_ == EntryMode::Change ? "MODIFY" : "DELETE";
  }

  // False after the invalid-number notice.
  bool TakeTelephone(Key& key) {
    con_.ClearScreen();
    con_.SetColours(0, 7);
    con_.ShowAt(1, 1, "ENTER TELEPHONE NUMBER");
    double phone = EnterTelephone(con_, 1, 25);
    if (phone <= 0) {
      con_.ShowLine();
      con_.ShowLine();
      con_.ShowLine("INVALID NUMBER-TRY AGAIN");
      con_.ShowLine("YOU PRESSED RETURN BEFORE THE NUMBER WAS");
      con_.ShowLine("COMPLETED OR YOU ENTERED LETTERS OR OTHER CHARACTERS");
      con_.Pause(10);
      return false;
    }
    key.id.phone = phone;
    key.display = TelephoneText(phone);
    key.id.home = CustomerKeySlot(inst_.caps, phone);
    return true;
  }

  void TakeName(Key& key) {
    con_.ClearScreen();
    do {
      con_.ShowAt(3, 1, std::string(32, ' '));
      con_.MoveCursor(3, 1);
      key.id.first = con_.AskLine("ENTER FIRST NAME AND MIDDLE INITIAL:   ", false);
    } while (key.id.first.empty());
    do {
      con_.ShowAt(4, 1, "ENTER LAST NAME:");
      con_.MoveCursor(4, 34);
      key.id.last = con_.AskLine("", false);
      // A quoted blank comes back as blanks; it would leave no last name to look up by.
    } while (Trim(key.id.last).empty());
    key.id.home = CustomerHomeSlot(inst_.caps, key.id.last);  // trims and upper-cases the name
    key.display = " ";
    key.id.phone = 0;
  }

  void Notice(std::string_view text, bool question_mark) {
    con_.ShowLine();
    con_.ShowLine(text);
    con_.AskLine(kPressReturn, question_mark);
  }

  Next Lookup(const Key& key) {
    std::int64_t slot = key.id.home;
    SeekResult result =
        mode_ == EntryMode::Add ? store_.Reserve(key.id, slot) : store_.Find(key.id, slot);
    ShowReleases();
    const bool found = result == SeekResult::RecordFound;
    if (mode_ == EntryMode::Change && !found) {
      Notice("CUSTOMER RECORD DOES NOT EXIST", false);
      return Next::End;
    }
    if (mode_ == EntryMode::Add && found) {
      Notice("CUSTOMER NUMBER ALREADY EXISTS", true);
      return Next::End;
    }
    if (mode_ == EntryMode::Add && result == SeekResult::FileFull) {
      Notice("CUSTOMER FILE IS FULL", true);
      return Next::End;
    }
    if (mode_ == EntryMode::Delete && !found) {
      con_.ShowAt(2, 1, "CUSTOMER NOT ON RECORD");
      // The prompt takes the row below, where a name key's first line was typed: blanked, so
      // that the rest of that line does not stay behind the prompt.
      con_.ShowAt(3, 1, std::string(80, ' '));
      con_.MoveCursor(3, 1);
      con_.AskLine(kPressReturn, true);
      return Next::End;
    }
    if (mode_ == EntryMode::Add) return Form(key, slot, store_.Read(slot));
    return ShowRecord(key, slot);
  }

  Next ShowRecord(const Key& key, std::int64_t slot) {
    const CustomerRecord r = store_.Read(slot);
    con_.ClearScreen();
    con_.ShowAt(
        1, 28,
        mode_ == EntryMode::Change ? "MODIFY RECORD PROCESSING" : "DELETE RECORD PROCESSING");
    con_.ShowAt(2, 1, "RECORD NUMBER " + NumberShown(slot));
    ShowForm<CustomerRecord>(con_, kShownFields, r);
    con_.ShowAt(9, 1, "PHONE:     ");
    con_.ShowAt(9, 34, key.display);
    if (mode_ == EntryMode::Delete) {
      con_.ShowLine();
      if (AskYesNo(con_, "DO YOU WANT TO DELETE THIS RECORD? Y OR N", true, YesNo::No)) {
        store_.Delete(slot);
        ShowReleases();
        return Next::End;
      }
      return Another();
    }
    if (!AskBracketedYesNo(con_, 12, 1, kCorrect)) return Form(key, slot, r);
    return Another();
  }

  // The form of a new customer (mode A, `r` the reserved slot's image) or of a change (mode M,
  // `r` the stored record, typed over the record shown).
  Next Form(const Key& key, std::int64_t slot, const CustomerRecord& r) {
    CustomerRecord edited = r;
    if (mode_ == EntryMode::Add) {
      con_.ClearScreen();
      std::string heading = "ENTER CUSTOMER DATA FOR " + std::string(key.ByPhone() ? "" : "NO") +
                            " TELEPHONE NUMBER " + key.display;
      int col =
          static_cast<int>(std::floor(40 - (static_cast<double>(key.display.size()) + 41) / 2));
      con_.ShowAt(1, col, heading);
      // The names just typed for a name key start the form, so Enter keeps them and the
      // customer is stored under the name its chain is kept by.
      if (!key.ByPhone()) {
        edited.SetLastName(key.id.last);
        edited.SetFirstName(key.id.first);
      }
    }
    for (;;) {
      con_.ShowAt(3, 1, std::string(32, ' '));
      con_.MoveCursor(3, 1);
      std::string first = con_.AskLine("FIRST NAME AND MIDDLE INITIAL:   ", false);
      if (!first.empty()) edited.SetFirstName(first);
      con_.ShowAt(4, 1, "LAST NAME:");
      con_.MoveCursor(4, 34);
      std::string last = con_.AskLine("", false);
      if (!key.ByPhone()) {
        // A customer kept by name is found by its last name, compared in upper case: it is
        // stored that way, and blanks keep the name it has.
        if (!Trim(last).empty()) edited.SetLastName(UpperCase(last));
      } else if (!last.empty()) {
        edited.SetLastName(last);
      }
      EditForm<CustomerRecord>(con_, kAddressFields, edited, FieldInput::Item);
      con_.ShowAt(9, 1, "PHONE:    ");
      con_.ShowAt(9, 34, key.display);
      if (AskBracketedYesNo(con_, 12, 1, kCorrect)) break;
    }
    if (!AskBracketedYesNo(con_, 13, 1, kWrite)) {
      // A declined add gives its reserved slot back, so no other chain can be handed it too.
      if (mode_ == EntryMode::Add) store_.CancelReservation(slot);
      return Next::End;
    }
    const CustomerStore::Outcome outcome = mode_ == EntryMode::Add
                                               ? store_.Add(slot, key.id, edited)
                                               : store_.Change(slot, key.id, r, edited);
    ShowReleases();
    if (outcome == CustomerStore::Outcome::NameAlreadyStored)
      Notice("CUSTOMER NAME ALREADY EXISTS", true);
    else if (outcome == CustomerStore::Outcome::FileFull)
      Notice("CUSTOMER FILE IS FULL", true);
    return Next::End;
  }

  Next Another() {
    con_.ShowAt(13, 1, "DO YOU WANT TO " + Word() + " ANOTHER RECORD? Y OR N");
    return AskBracketedYesNo(con_, 13, 47, "[N]") ? Next::Restart : Next::End;
  }

  // The notices of the slots the last store operation released.
  void ShowReleases() {
    for (; released_ > 0; --released_) ShowComputerIsWorking(con_);
  }

  Console& con_;
  const Installation& inst_;
  EntryMode mode_;
  int released_ = 0;
  CustomerStore store_;
};

}  // namespace

void ShowComputerIsWorking(Console& con) {
  con.ClearScreen();
  ShowNotice(con, 12, 30, "COMPUTER IS WORKING", 1);
}

void ShowSelectionMenu(Console& con) {
  con.ClearScreen();
  con.MoveCursor(1, 1);
  con.ShowLine("                   CUSTOMER SELECTION TYPE MENU");
  con.ShowLine(" ");
  con.ShowLine("CODE              FUNCTION");
  con.ShowLine("1-             SELECT BY TELEPHONE NUMBER");
  con.ShowLine("2-             SELECT BY NAME");
  con.ShowLine(" ");
  con.ShowLine("SELECT 1 OR 2 ABOVE");
}

double EnterTelephone(Console& con, int row, int col) {
  const std::array<int, 10> cols = {col + 1, col + 2,  col + 3,  col + 6,  col + 7,
                                    col + 8, col + 10, col + 11, col + 12, col + 13};
  std::array<std::string, 10> typed;
  con.ShowAt(row, col, kTemplate);
  std::size_t i = 0;
  for (;;) {
    while (i < cols.size()) {
      con.MoveCursor(row, cols[i]);
      std::string k = con.WaitKey();
      if (k == key::kBackspace) {
        if (i == 0) {
          con.ShowAt(row, col, kTemplate);
        } else {
          con.ShowAt(row, cols[i], " ");
          con.ShowAt(row, cols[i - 1], " ");
          --i;
        }
        continue;
      }
      if (k == key::kEnter && i != 1) return 0;
      // What the key shows: itself when printable, a blank otherwise (Enter on the second
      // position, an extended key).
      const bool printable = k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 &&
                             static_cast<unsigned char>(k[0]) < 127;
      con.ShowAt(row, cols[i], printable ? k : std::string(" "));
      typed[i] = k;
      ++i;
    }
    con.MoveCursor(row, col + 15);
    if (con.WaitKey() != key::kBackspace) break;
    con.ShowAt(row, cols[9], " ");
    i = 9;
  }
  double number = 0;
  for (std::size_t d = 0; d < typed.size(); ++d) {
    const std::string& k = typed[d];
    double value = (k.size() == 1 && k[0] >= '0' && k[0] <= '9') ? k[0] - '0' : 0;
    number += value * std::pow(10.0, static_cast<double>(9 - d));
  }
  return number;
}

void CustomerEntry(Console& con, const Installation& inst, EntryMode mode) {
  EntryRun(con, inst, mode).Run();
}

}  // namespace shelfward
