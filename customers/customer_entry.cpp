#include "customers/customer_entry.h"

#include <array>
#include <cmath>
#include <string>

#include "console/bytes.h"
#include "console/numbers.h"
#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "customers/customer_file.h"

namespace shelfward {
namespace {

constexpr std::string_view kTemplate = "(   )    -    ";
constexpr std::string_view kCorrect = "ARE THE ABOVE ENTRIES CORRECT? Y OR N  [Y]";
constexpr std::string_view kWrite = "DO YOU WANT TO WRITE THIS RECORD TO DISK? Y OR N  [Y]";
constexpr std::string_view kPressReturn = "PRESS RETURN TO CONTINUE";

// The key the clerk selected the customer by.
struct Key {
  bool by_phone = false;
  double phone = 0;
  std::string display = " ";  // the telephone in the template's shape; " " for a name key
  std::string first;          // as typed
  std::string last;           // trimmed and upper-cased; empty for a telephone key
  std::int64_t home = 0;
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

// The name key a record would be found by once stored: its last name upper-cased, both names
// without the blanks around them.
std::pair<std::string, std::string> StoredNameKey(const CustomerRecord& r) {
  return {UpperCase(Trim(r.LastName())), Trim(r.FirstName())};
}

// The name key as the record's fields hold it (cut to the field widths).
std::pair<std::string, std::string> KeyAsStored(const Key& key) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetLastName(key.last);
  r.SetFirstName(key.first);
  return StoredNameKey(r);
}

// The customer data (names to telephone, the spare byte with them) copied into another slot's
// record; the chain header stays that slot's.
void CopyCustomerData(const CustomerRecord& from, CustomerRecord& to) {
  for (std::size_t i = CustomerRecord::kLastName; i < CustomerRecord::kLength; ++i)
    to.bytes[i] = from.bytes[i];
}

enum class Next { Restart, End };

class EntryRun {
 public:
  EntryRun(Console& con, const Installation& inst, EntryMode mode)
      : con_(con),
        inst_(inst),
        mode_(mode),
        customers_(inst.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength)),
        follow_(IndexMoveFollower(inst.dir, inst.caps)) {}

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
    key.by_phone = true;
    key.phone = phone;
    key.display = TelephoneText(phone);
    key.home = CustomerKeySlot(inst_.caps, phone);
    return true;
  }

  void TakeName(Key& key) {
    con_.ClearScreen();
    do {
      con_.ShowAt(3, 1, std::string(32, ' '));
      con_.MoveCursor(3, 1);
      key.first = con_.AskLine("ENTER FIRST NAME AND MIDDLE INITIAL:   ", false);
    } while (key.first.empty());
    do {
      con_.ShowAt(4, 1, "ENTER LAST NAME:");
      con_.MoveCursor(4, 34);
      key.last = con_.AskLine("", false);
      // A quoted blank comes back as blanks; it would leave no last name to look up by.
    } while (Trim(key.last).empty());
    key.home = CustomerHomeSlot(inst_.caps, key.last);  // trims and upper-cases key.last
    key.display = " ";
    key.phone = 0;
  }

  void Notice(std::string_view text, bool question_mark) {
    con_.ShowLine();
    con_.ShowLine(text);
    con_.AskLine(kPressReturn, question_mark);
  }

  Next Lookup(const Key& key) {
    std::int64_t slot = key.home;
    SeekResult result = SeekCustomerSlot(
        con_, customers_, inst_.caps, key.by_phone ? "" : key.first, key.by_phone ? "" : key.last,
        key.phone, slot, mode_ == EntryMode::Add ? SeekMode::Add : SeekMode::Other, follow_);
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
      con_.ShowLine();
      con_.AskLine(kPressReturn, true);
      return Next::End;
    }
    if (mode_ == EntryMode::Add) return Form(key, slot, customers_.Get<CustomerRecord>(slot));
    return ShowRecord(key, slot);
  }

  Next ShowRecord(const Key& key, std::int64_t slot) {
    const CustomerRecord r = customers_.Get<CustomerRecord>(slot);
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
        Delete(r, slot);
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
      std::string heading = "ENTER CUSTOMER DATA FOR " + std::string(key.by_phone ? "" : "NO") +
                            " TELEPHONE NUMBER " + key.display;
      int col =
          static_cast<int>(std::floor(40 - (static_cast<double>(key.display.size()) + 41) / 2));
      con_.ShowAt(1, col, heading);
      // The names just typed for a name key start the form, so Enter keeps them and the
      // customer is stored under the name its chain is kept by.
      if (!key.by_phone) {
        edited.SetLastName(key.last);
        edited.SetFirstName(key.first);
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
      if (!key.by_phone) {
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
      if (mode_ == EntryMode::Add) CancelCustomerReservation(customers_, inst_.caps, slot);
      return Next::End;
    }

    // A customer kept by name whose name was changed belongs to the chain of its new name.
    if (!key.by_phone && edited.Phone() == 0 && StoredNameKey(edited) != KeyAsStored(key))
      return Rekey(edited, slot, r);

    if (mode_ == EntryMode::Add) {
      edited.SetStatus(CustomerRecord::kUsed);
      edited.SetNextFlag(CustomerRecord::kFree);
      edited.SetNextLink(0);
      edited.SetPhone(key.phone);
      edited.SetHomeSlot(static_cast<std::int16_t>(key.home));
      customers_.Put(slot, edited);
      AddIndexEntries(inst_.dir, inst_.caps, edited, slot);
    } else {
      // The stored telephone number and home slot are those of the chain the record was found
      // in; they stay.
      customers_.Put(slot, edited);
      ChangeIndexEntries(inst_.dir, inst_.caps, r, edited, slot);
    }
    return Next::End;
  }

  // Stores `edited` under its own name key. Mode A: `slot` is the reservation for the name first
  // typed; it is given back. Mode M: `slot` holds the customer as `before`; the record moves to a
  // slot of its new name's chain and the old slot is released. A name that is already stored,
  // or a full file, changes nothing.
  Next Rekey(const CustomerRecord& edited, std::int64_t slot, const CustomerRecord& before) {
    auto [last, first] = StoredNameKey(edited);
    std::int64_t old_slot = slot;
    MoveObserver follow = [&](std::int64_t from, std::int64_t to) {
      follow_(from, to);
      if (from == old_slot) old_slot = to;
    };
    if (mode_ == EntryMode::Add) CancelCustomerReservation(customers_, inst_.caps, slot);

    const std::int64_t home = CustomerHomeSlot(inst_.caps, last);
    std::int64_t new_slot = home;
    SeekResult result = SeekCustomerSlot(con_, customers_, inst_.caps, first, last, 0, new_slot,
                                         SeekMode::Add, follow);
    if (result == SeekResult::RecordFound) {
      Notice("CUSTOMER NAME ALREADY EXISTS", true);
      return Next::End;
    }
    if (result == SeekResult::FileFull) {
      Notice("CUSTOMER FILE IS FULL", true);
      return Next::End;
    }
    CustomerRecord moved = customers_.Get<CustomerRecord>(new_slot);
    CopyCustomerData(edited, moved);
    moved.SetStatus(CustomerRecord::kUsed);
    moved.SetNextFlag(CustomerRecord::kFree);
    moved.SetNextLink(0);
    moved.SetPhone(0);
    moved.SetHomeSlot(static_cast<std::int16_t>(home));
    customers_.Put(new_slot, moved);
    if (mode_ == EntryMode::Change) {
      // The old slot's entries go before the release, which may move another record into it.
      RemoveIndexEntries(inst_.dir, inst_.caps, before, old_slot);
      AddIndexEntries(inst_.dir, inst_.caps, moved, new_slot);
      ReleaseCustomerSlot(con_, customers_, inst_.caps, old_slot, SeekMode::Other, follow_);
    } else {
      AddIndexEntries(inst_.dir, inst_.caps, moved, new_slot);
    }
    return Next::End;
  }

  void Delete(const CustomerRecord& r, std::int64_t slot) {
    // The entries go first: the release may move the chain's next record into this slot, and
    // its entries follow it there.
    RemoveIndexEntries(inst_.dir, inst_.caps, r, slot);
    ReleaseCustomerSlot(con_, customers_, inst_.caps, slot, SeekMode::Other, follow_);
  }

  Next Another() {
    con_.ShowAt(13, 1, "DO YOU WANT TO " + Word() + " ANOTHER RECORD? Y OR N");
    return AskBracketedYesNo(con_, 13, 47, "[N]") ? Next::Restart : Next::End;
  }

  Console& con_;
  const Installation& inst_;
  EntryMode mode_;
  RecordFile customers_;
  MoveObserver follow_;
};

}  // namespace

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
