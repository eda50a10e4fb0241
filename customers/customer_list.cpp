#include "customers/customer_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "customers/customer_store.h"
#include "forms/dialogue.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

// The fields a list can be bounded on.
enum class Field { Zip, State, City, Telephone, Name, Record };

// Where the lower and upper bound of one field are typed (row, column of each).
struct BoundEntry {
  Field field;
  int lower_row, lower_col;
  int upper_row, upper_col;
};

struct ListKind {
  CustomerListKind kind;
  std::string_view type;  // the word the search-information screen shows
  CustomerIndexKind index;
  std::string_view heading;  // of the print menu
  std::string_view title;    // of the listing
  // The boxes of the search-information screen in the order top-left, top-right, bottom-left,
  // bottom-right; the bounds are asked in that order too. An empty box is left blank.
  std::array<std::optional<BoundEntry>, 4> boxes;
};

const std::array<ListKind, 5> kListKinds{{
    {CustomerListKind::ByNumber,
     "NUMBER",
     CustomerIndexKind::Record,
     "SORT BY RECORD NUMBER",
     "CUSTOMER LIST BY RECORD NUMBER",
     {BoundEntry{Field::Record, 5, 23, 6, 23}, BoundEntry{Field::Name, 5, 53, 6, 53},
      BoundEntry{Field::City, 10, 14, 11, 14}, BoundEntry{Field::State, 10, 55, 11, 54}}},
    {CustomerListKind::ByName,
     "NAME",
     CustomerIndexKind::Name,
     "SORT BY NAME",
     "CUSTOMER LIST BY NAME",
     {BoundEntry{Field::Name, 5, 16, 6, 16}, BoundEntry{Field::State, 5, 55, 6, 55},
      BoundEntry{Field::City, 10, 16, 11, 16}, BoundEntry{Field::Zip, 10, 57, 11, 57}}},
    {CustomerListKind::ByTelephone,
     "TELEPHONE",
     CustomerIndexKind::Phone,
     "SORT BY TELEPHONE NUMBER",
     "CUSTOMER LIST BY TELEPHONE NUMBER",
     {BoundEntry{Field::Telephone, 5, 22, 6, 22}, BoundEntry{Field::State, 5, 55, 6, 55},
      BoundEntry{Field::City, 10, 16, 11, 16}, BoundEntry{Field::Zip, 10, 58, 11, 58}}},
    {CustomerListKind::ByState,
     "STATE",
     CustomerIndexKind::State,
     "SORT BY STATE",
     "CUSTOMER LIST BY STATE",
     {BoundEntry{Field::State, 5, 15, 6, 15}, BoundEntry{Field::City, 5, 55, 6, 55},
      BoundEntry{Field::Zip, 10, 20, 11, 20}, std::nullopt}},
    {CustomerListKind::ByZipCode,
     "ZIPCODE",
     CustomerIndexKind::Zip,
     "SORT BY ZIPCODE",
     "CUSTOMER LIST BY ZIP CODE",
     {BoundEntry{Field::Zip, 5, 19, 6, 19}, BoundEntry{Field::State, 5, 55, 6, 55},
      BoundEntry{Field::City, 10, 19, 11, 19}, std::nullopt}},
}};

// Top-left corner of each box's label pair: lower label on this row, upper label below it.
constexpr std::array<std::pair<int, int>, 4> kBoxLabelAt{{{5, 3}, {5, 42}, {10, 3}, {10, 42}}};

// The field's name in the labels "LOWER ...: " and "UPPER ...: ".
std::string_view LabelName(Field f) {
  switch (f) {
    case Field::Zip:
      return "ZIP CODE";
    case Field::State:
      return "STATE";
    case Field::City:
      return "CITY";
    case Field::Telephone:
      return "TELEPHONE";
    case Field::Name:
      return "NAME";
    case Field::Record:
      return "RECORD NUMBER";
  }
  return "";
}

std::string LowerLabel(Field f) { return "LOWER " + std::string(LabelName(f)) + ": "; }
std::string UpperLabel(Field f) { return "UPPER " + std::string(LabelName(f)) + ": "; }

bool IsNumberField(Field f) { return f == Field::Telephone || f == Field::Record; }

// One field's bounds. A field the list does not ask about is not active and lets everything
// through.
struct TextBound {
  bool active = false;
  std::string lower, upper;
  // Character-code order, the bounds as typed.
  bool Admits(std::string_view value) const {
    return !active || (std::string_view(lower) <= value && value <= std::string_view(upper));
  }
};
struct NumberBound {
  bool active = false;
  double lower = 0, upper = 0;
  bool Admits(double value) const { return !active || (lower <= value && value <= upper); }
};

struct Bounds {
  TextBound zip, state, city, name;
  NumberBound telephone, record;

  bool Admit(const CustomerRecord& r, std::int32_t slot) const {
    return zip.Admits(Trim(r.ZipCode())) && state.Admits(Trim(r.State())) &&
           city.Admits(Trim(r.City())) &&
           name.Admits(Trim(r.LastName()) + "," + Trim(r.FirstName())) &&
           telephone.Admits(r.Phone()) && record.Admits(slot);
  }
};

// Defaults of a bound left empty (text) or 0 (number).
std::pair<std::string, std::string> TextDefaults(Field f) {
  switch (f) {
    case Field::Zip:
      return {"1", "99999"};
    case Field::State:
      return {"A", std::string(5, 'z')};
    case Field::City:
      return {"A", std::string(15, 'z')};
    default:
      return {"A", std::string(31, 'z')};
  }
}

constexpr std::string_view kContinueLine = "PRESS <RETURN> TO CONTINUE <ESC>APE TO RETURN TO MENU";
constexpr std::string_view kNoMoreRecords = "NO MORE RECORDS - PRESS RETURN TO CONTINUE";

enum class Choice { CompleteRecords, MailingLabels, Return };

// The print menu; asks again after an invalid key.
Choice AskPrintMenu(Console& con, const ListKind& kind) {
  for (;;) {
    con.ClearScreen();
    con.ShowAt(1, 40 - static_cast<int>(kind.heading.size()) / 2, kind.heading);
    con.ShowAt(2, 35, "PRINT MENU");
    con.ShowAt(4, 1, "CODE             FUNCTION");
    con.ShowAt(5, 1, "1-        PRINT COMPLETE RECORDS");
    con.ShowAt(6, 1, "2-        PRINT MAILING LABELS");
    con.ShowAt(7, 1, "3-        RETURN TO MAIN MENU");
    con.ShowAt(10, 1, "SELECT NUMBER 1 THROUGH 3");
    con.MoveCursor(11, 1);
    std::string key = con.WaitKey();
    double value = TextToNumber(key);
    if (value == 1) return Choice::CompleteRecords;
    if (value == 2) return Choice::MailingLabels;
    if (value == 3) return Choice::Return;
    ShowNotice(con, 11, 1, key + " IS AN INVALID ENTRY-TRY AGAIN", 2);
  }
}

void DrawFrame(Console& con) {
  auto rule = [&](int row, std::uint8_t left, std::uint8_t middle, std::uint8_t right) {
    std::string line(80, static_cast<char>(205));
    line[0] = static_cast<char>(left);
    line[39] = static_cast<char>(middle);
    line[79] = static_cast<char>(right);
    con.ShowAt(row, 1, line);
  };
  rule(4, 213, 209, 184);
  rule(8, 198, 216, 181);
  rule(12, 212, 207, 190);
  const std::string bar(1, static_cast<char>(179));
  for (int row : {5, 6, 7, 9, 10, 11})
    for (int col : {1, 40, 80}) con.ShowAt(row, col, bar);
}

void ShowSearchScreen(Console& con, const ListKind& kind) {
  con.ClearScreen();
  con.ShowAt(1, 28, UpperCase(kind.type) + " SEARCH INFORMATION");
  DrawFrame(con);
  for (std::size_t b = 0; b < kind.boxes.size(); ++b) {
    if (!kind.boxes[b]) continue;
    auto [row, col] = kBoxLabelAt[b];
    con.ShowAt(row, col, LowerLabel(kind.boxes[b]->field));
    con.ShowAt(row + 1, col, UpperLabel(kind.boxes[b]->field));
  }
}

// A refused bound (letters for a number, more than one item) is asked again at its place in
// its box; "Redo from start" is shown meanwhile on the free row below the frame, where it
// neither breaks the frame nor moves the next answer.
constexpr RedoAt kRedoAt{14, 1};

// Takes the bounds at their places in the boxes; unasked fields stay inactive.
Bounds AskBounds(Console& con, const ListKind& kind, const Capacities& caps) {
  Bounds bounds;
  for (const auto& box : kind.boxes) {
    if (!box) continue;
    if (IsNumberField(box->field)) {
      double lower =
          AskNumberAt(con, box->lower_row, box->lower_col, "", false, NumberKind::Double, kRedoAt);
      double upper =
          AskNumberAt(con, box->upper_row, box->upper_col, "", false, NumberKind::Double, kRedoAt);
      NumberBound& b = box->field == Field::Telephone ? bounds.telephone : bounds.record;
      double lower_default = 1;
      double upper_default =
          box->field == Field::Telephone ? 9999999999.0 : static_cast<double>(caps.CustomerSlots());
      b.active = true;
      b.lower = lower == 0 ? lower_default : lower;
      b.upper = upper == 0 ? upper_default : upper;
    } else {
      std::string lower = AskLineAt(con, box->lower_row, box->lower_col, "", false, kRedoAt);
      std::string upper = AskLineAt(con, box->upper_row, box->upper_col, "", false, kRedoAt);
      TextBound* b = nullptr;
      switch (box->field) {
        case Field::Zip:
          b = &bounds.zip;
          break;
        case Field::State:
          b = &bounds.state;
          break;
        case Field::City:
          b = &bounds.city;
          break;
        default:
          b = &bounds.name;
          break;
      }
      auto [lower_default, upper_default] = TextDefaults(box->field);
      b->active = true;
      b->lower = lower.empty() ? lower_default : lower;
      b->upper = upper.empty() ? upper_default : upper;
    }
  }
  return bounds;
}

std::string NameLine(const CustomerRecord& r) {
  return TrimRight(r.FirstName()) + " " + TrimRight(r.LastName());
}
std::string CityLine(const CustomerRecord& r) {
  return TrimRight(r.City()) + ", " + TrimRight(r.State()) + "  " + r.ZipCode();
}

std::array<std::string, 6> RecordLines(const CustomerRecord& r, std::int32_t slot) {
  return {NameLine(r),
          r.Street(),
          CityLine(r),
          TelephoneText(r.Phone()),
          "RECORD NUMBER " + DoubleToText(slot) + " ",
          " "};
}

std::array<std::string, 6> LabelLines(const CustomerRecord& r) {
  return {" ", NameLine(r), r.Street(), CityLine(r), " ", " "};
}

const ListKind& FindKind(CustomerListKind list_kind) {
  for (const auto& k : kListKinds)
    if (k.kind == list_kind) return k;
  throw std::invalid_argument("unknown customer list kind");
}

// The listing itself, after the bounds. Returns when the list has ended.
void Listing(Console& con, const ListKind& kind, const CustomerStore& store, Choice choice,
             ListDevice device, const Bounds& bounds) {
  const bool labels = choice == Choice::MailingLabels;
  const bool to_printer = device == ListDevice::Printer;
  if (!labels && !to_printer) {
    con.ClearScreen();
    con.ShowAt(1, 1, std::string(28, ' ') + std::string(kind.title));
    con.ShowAt(22, 1, kContinueLine);
  } else if (!labels) {
    con.PrinterShowLine(std::string(19, ' ') + std::string(kind.title));
  } else {
    con.ClearScreen();
    con.ShowLine(std::string(23, ' ') + std::string(kind.title));
  }
  // Three customers a page: complete records scroll in rows 3 to 21 above the continue line,
  // labels use the whole screen and show the continue line after each page.
  ListingDestination out(
      con, device,
      labels ? ScreenPages{.entries_per_page = 3, .prompt = kContinueLine}
             : ScreenPages{.entries_per_page = 3, .window_top = 3, .window_bottom = 21});
  out.ReadPagesFrom(store.dir());

  // Entries naming a slot outside the file, or a freed slot, lead to no customer. Every entry
  // in use is listed, also past the header's count or a free entry (what an interrupted removal
  // leaves): no customer drops out of a list.
  const RecordFile& index = store.Index(kind.index);
  const std::int64_t last_slot =
      std::min<std::int64_t>(store.caps().CustomerSlots(), store.Slots());
  const std::int64_t count = index.Count();
  // The entries are read a block at a time: the free entries after the last customer cost no
  // read of their own. The blocks grow, so the first page reads only a few entries.
  const std::size_t length = index.RecordLength();
  std::vector<std::uint8_t> block;
  std::int64_t block_first = 2;
  std::int64_t block_entries = 0;
  for (std::int64_t n = 2; n <= count; ++n) {
    if (n >= block_first + block_entries) {
      block_first = n;
      block_entries = std::min<std::int64_t>(std::max<std::int64_t>(2 * block_entries, 16),
                                             std::min<std::int64_t>(count - n + 1, 4096));
      block.resize(static_cast<std::size_t>(block_entries) * length);
      index.ReadRange(block_first, block);
    }
    ConstBytes e =
        ConstBytes(block).subspan(static_cast<std::size_t>(n - block_first) * length, length);
    if (e[0] == CustomerRecord::kFree) continue;
    std::int32_t slot = GetInt32(e, length - 4);
    if (slot < 1 || slot > last_slot) continue;
    const CustomerRecord record = store.Read(slot);
    if (record.IsFree() || !bounds.Admit(record, slot)) continue;
    for (const auto& line : labels ? LabelLines(record) : RecordLines(record, slot)) out.Line(line);
    if (!out.EndEntry()) return;
  }
  out.Finish();

  if (!labels) {
    if (to_printer) return;
    out.RestoreWindow();
    con.ShowAt(22, 1, std::string(80, ' '));
    con.MoveCursor(22, 1);
  }
  con.AskPlainLine(kNoMoreRecords);
}

}  // namespace

void ShowSortPass(Console& con, std::size_t pass) {
  if (pass == 0) return;
  con.MoveCursor(20, 1);
  con.Show("RECORD NUMBER " + SingleToText(static_cast<float>(pass)) + " ");
}

void CustomerList(Console& con, const Installation& inst, CustomerListKind list_kind) {
  const ListKind& kind = FindKind(list_kind);

  // Every file of the customer list must be there before anything is shown.
  CustomerStore store(inst);

  Choice choice = AskPrintMenu(con, kind);
  if (choice == Choice::Return) return;

  ShowSearchScreen(con, kind);
  con.ShowAt(20, 1, "Enter <P> to send to printer");
  con.MoveCursor(21, 1);
  const ListDevice device = AskListDevice(con, "Press ENTER to send to monitor", false);
  Bounds bounds = AskBounds(con, kind, inst.caps);

  ShowSortPass(con, store.SortForListing(kind.index));
  Listing(con, kind, store, choice, device, bounds);
}

}  // namespace shelfward
