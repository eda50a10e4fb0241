#include "customers/customer_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "customers/customer_index.h"
#include "customers/customer_test_files.h"
#include "values/errors.h"

namespace shelfward {
namespace {

// P = 13, so CUSTOMER.DAT holds 19 slots and customers kept by name sit in 13..19.
constexpr int kPrime = 13;

struct Customer {
  int slot;
  const char* last;
  const char* first;
  const char* street;
  const char* city;
  const char* state;
  const char* zip;
  double phone;
};

// The shop used by most tests. By name: ADAMS BAKER CARTER DAVIS EVANS FOSTER.
const Customer kAdams{2, "ADAMS", "JOHN", "1 MAIN ST", "ALBANY", "NY", "12201", 5185550101};
const Customer kBaker{3, "BAKER", "MARY", "2 OAK AVE", "BUFFALO", "NY", "14201", 7165550102};
const Customer kCarter{4, "CARTER", "ANN", "3 ELM RD", "FRESNO", "CA", "93701", 5595550103};
const Customer kEvans{5, "EVANS", "EVE", "5 PINE LN", "DOVER", "", "19901", 3025550105};
const Customer kFoster{6, "FOSTER", "FAY", "6 ASH CT", "AUSTIN", "tx", "73301", 5125550106};
// No telephone, so kept by name above the telephone slots.
const Customer kDavis{15, "DAVIS", "DAN", "4 BAY ST", "DALLAS", "TX", "75201", 0};

// The list kind by the word its search-information screen shows.
CustomerListKind KindNamed(std::string_view word) {
  if (word == "NUMBER") return CustomerListKind::ByNumber;
  if (word == "NAME") return CustomerListKind::ByName;
  if (word == "TELEPHONE") return CustomerListKind::ByTelephone;
  if (word == "STATE") return CustomerListKind::ByState;
  if (word == "ZIPCODE") return CustomerListKind::ByZipCode;
  throw std::invalid_argument("no customer list kind " + std::string(word));
}

class CustomerListTest : public ::testing::Test {
 protected:
  CustomerListTest() : files_(kPrime) {}

  void Add(const Customer& c) {
    CustomerRecord r = CustomerRecord::Empty();
    r.SetStatus(CustomerRecord::kUsed);
    r.SetLastName(c.last);
    r.SetFirstName(c.first);
    r.SetStreet(c.street);
    r.SetCity(c.city);
    r.SetState(c.state);
    r.SetZipCode(c.zip);
    r.SetPhone(c.phone);
    files_.Customers().Put(c.slot, r);
    AddIndexEntries(inst().dir, inst().caps, r, c.slot);
  }
  void AddShop() {
    for (const Customer& c : {kAdams, kBaker, kCarter, kEvans, kFoster, kDavis}) Add(c);
  }

  // Runs one list on a fresh console. True when the list ended by itself; false when it waited
  // for a key after the script ran out (the screen then shows where it waited).
  bool Run(std::string_view type, std::string_view keys) {
    backend_ = std::make_unique<ScriptBackend>(keys);
    con_ = std::make_unique<Console>(*backend_);
    try {
      CustomerList(*con_, inst(), KindNamed(type));
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  // The keys up to the end of the bounds: print-menu choice, output device, each bound.
  static std::string Keys(char choice, std::string_view device,
                          const std::vector<std::string>& bounds) {
    std::string keys(1, choice);
    keys += std::string(device) + "{ENTER}";
    for (const auto& b : bounds) keys += b + "{ENTER}";
    return keys;
  }
  static std::vector<std::string> Empty(std::string_view type) {
    return std::vector<std::string>(type == "STATE" || type == "ZIPCODE" ? 6 : 8);
  }

  // The name lines of complete records sent to the printer.
  std::vector<std::string> PrintedNames(std::string_view type,
                                        const std::vector<std::string>& bounds) {
    EXPECT_TRUE(Run(type, Keys('1', "P", bounds)));
    auto lines = backend_->PrinterLines();
    std::vector<std::string> names;
    for (std::size_t i = 1; i < lines.size(); i += 6) names.push_back(lines[i]);
    return names;
  }

  const Installation& inst() const { return files_.inst; }
  const Screen& screen() const { return con_->screen(); }
  std::string Row(int row) const { return TrimRight(screen().RowText(row)); }

  testing::CustomerFiles files_;
  std::unique_ptr<ScriptBackend> backend_;
  std::unique_ptr<Console> con_;
};

// ---------------------------------------------------------------------------------------------
// Print menu

TEST_F(CustomerListTest, PrintMenuShowsItsHeadingAndRefusesOtherKeys) {
  ASSERT_TRUE(Run("TELEPHONE", "x93"));
  EXPECT_EQ(screen().Text(1, 28, 24), "SORT BY TELEPHONE NUMBER");  // 40 - 24 / 2
  EXPECT_EQ(screen().Text(2, 35, 10), "PRINT MENU");
  EXPECT_EQ(Row(4), "CODE             FUNCTION");
  EXPECT_EQ(Row(5), "1-        PRINT COMPLETE RECORDS");
  EXPECT_EQ(Row(6), "2-        PRINT MAILING LABELS");
  EXPECT_EQ(Row(7), "3-        RETURN TO MAIN MENU");
  EXPECT_EQ(Row(10), "SELECT NUMBER 1 THROUGH 3");
  EXPECT_TRUE(backend_->Showed(11, 1, "x IS AN INVALID ENTRY-TRY AGAIN"));
  EXPECT_TRUE(backend_->Showed(11, 1, "9 IS AN INVALID ENTRY-TRY AGAIN"));
  // The notice is gone once the menu is shown again; choice 3 asks nothing more.
  EXPECT_EQ(Row(11), "");
  EXPECT_TRUE(backend_->Printed().empty());
}

TEST_F(CustomerListTest, InvalidKeyNoticeWaitsTwoSecondsThenShowsTheMenuAgain) {
  // No key during the pause: the notice stays two seconds, then the menu waits again.
  EXPECT_FALSE(Run("NAME", "x"));
  EXPECT_TRUE(backend_->Showed(11, 1, "x IS AN INVALID ENTRY-TRY AGAIN"));
  EXPECT_EQ(con_->Now(), "10:00:02");
  EXPECT_EQ(Row(10), "SELECT NUMBER 1 THROUGH 3");
  EXPECT_EQ(Row(11), "");
}

// ---------------------------------------------------------------------------------------------
// Search-information screen and where the bounds are typed

struct SearchScreen {
  const char* type;
  const char* heading;
  const char* title;
  // The lower labels of the four boxes (nullptr: empty box); upper labels say UPPER instead.
  const char* labels[4];
  // Where each bound is typed, in the order asked: lower then upper of each box.
  int at[8][2];
  bool number[4];
};

const SearchScreen kSearchScreens[] = {
    {"NUMBER",
     "SORT BY RECORD NUMBER",
     "NUMBER SEARCH INFORMATION",
     {"LOWER RECORD NUMBER: ", "LOWER NAME: ", "LOWER CITY: ", "LOWER STATE: "},
     {{5, 23}, {6, 23}, {5, 53}, {6, 53}, {10, 14}, {11, 14}, {10, 55}, {11, 54}},
     {true, false, false, false}},
    {"NAME",
     "SORT BY NAME",
     "NAME SEARCH INFORMATION",
     {"LOWER NAME: ", "LOWER STATE: ", "LOWER CITY: ", "LOWER ZIP CODE: "},
     {{5, 16}, {6, 16}, {5, 55}, {6, 55}, {10, 16}, {11, 16}, {10, 57}, {11, 57}},
     {false, false, false, false}},
    {"TELEPHONE",
     "SORT BY TELEPHONE NUMBER",
     "TELEPHONE SEARCH INFORMATION",
     {"LOWER TELEPHONE: ", "LOWER STATE: ", "LOWER CITY: ", "LOWER ZIP CODE: "},
     {{5, 22}, {6, 22}, {5, 55}, {6, 55}, {10, 16}, {11, 16}, {10, 58}, {11, 58}},
     {true, false, false, false}},
    {"STATE",
     "SORT BY STATE",
     "STATE SEARCH INFORMATION",
     {"LOWER STATE: ", "LOWER CITY: ", "LOWER ZIP CODE: ", nullptr},
     {{5, 15}, {6, 15}, {5, 55}, {6, 55}, {10, 20}, {11, 20}},
     {false, false, false, false}},
    {"ZIPCODE",
     "SORT BY ZIPCODE",
     "ZIPCODE SEARCH INFORMATION",
     {"LOWER ZIP CODE: ", "LOWER STATE: ", "LOWER CITY: ", nullptr},
     {{5, 19}, {6, 19}, {5, 55}, {6, 55}, {10, 19}, {11, 19}},
     {false, false, false, false}},
};

std::string Cp437(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

// Row 4, 8 or 12 of the frame: the corners and middle joint, double lines between.
std::string FrameRule(int left, int middle, int right) {
  std::string s(80, static_cast<char>(205));
  s[0] = static_cast<char>(left);
  s[39] = static_cast<char>(middle);
  s[79] = static_cast<char>(right);
  return s;
}

TEST_F(CustomerListTest, SearchScreenFrameLabelsAndDeviceQuestion) {
  for (const SearchScreen& s : kSearchScreens) {
    SCOPED_TRACE(s.type);
    EXPECT_FALSE(Run(s.type, "1"));  // waits at the device question
    EXPECT_TRUE(
        backend_->Showed(1, 40 - static_cast<int>(std::string(s.heading).size()) / 2, s.heading));
    EXPECT_EQ(screen().Text(1, 28, static_cast<int>(std::string(s.title).size())), s.title);
    EXPECT_EQ(screen().RowText(4), FrameRule(213, 209, 184));
    EXPECT_EQ(screen().RowText(8), FrameRule(198, 216, 181));
    EXPECT_EQ(screen().RowText(12), FrameRule(212, 207, 190));
    for (int row : {5, 6, 7, 9, 10, 11})
      for (int col : {1, 40, 80}) EXPECT_EQ(screen().Text(row, col, 1), Cp437({179})) << row;
    const int box_at[4][2] = {{5, 3}, {5, 42}, {10, 3}, {10, 42}};
    for (int b = 0; b < 4; ++b) {
      const int row = box_at[b][0], col = box_at[b][1];
      if (s.labels[b] == nullptr) {
        EXPECT_EQ(screen().Text(row, col, 37), std::string(37, ' '));
        EXPECT_EQ(screen().Text(row + 1, col, 37), std::string(37, ' '));
        continue;
      }
      std::string lower = s.labels[b];
      std::string upper = "UPPER" + lower.substr(5);
      EXPECT_EQ(screen().Text(row, col, static_cast<int>(lower.size())), lower);
      EXPECT_EQ(screen().Text(row + 1, col, static_cast<int>(upper.size())), upper);
    }
    EXPECT_EQ(Row(20), "Enter <P> to send to printer");
    EXPECT_EQ(Row(21), "Press ENTER to send to monitor");
  }
}

TEST_F(CustomerListTest, BoundsAreTypedAtTheirRowsAndColumns) {
  for (const SearchScreen& s : kSearchScreens) {
    SCOPED_TRACE(s.type);
    const std::size_t n = Empty(s.type).size();
    std::vector<std::string> typed;
    for (std::size_t i = 0; i < n; ++i)
      typed.push_back(s.number[i / 2] ? std::to_string(71 + i) : "Q" + std::to_string(i));
    // Every bound but the last is entered; the last is still being typed.
    std::string keys = "1{ENTER}";
    for (std::size_t i = 0; i < n; ++i) keys += typed[i] + (i + 1 < n ? "{ENTER}" : "");
    EXPECT_FALSE(Run(s.type, keys));
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(screen().Text(s.at[i][0], s.at[i][1], static_cast<int>(typed[i].size())), typed[i])
          << "bound " << i;
  }
}

// A refused bound (letters for a number, two items for a text) is asked again where it was
// typed: the frame and the other labels stay whole, "Redo from start" waits on row 14 below the
// frame, and once an answer is taken the screen is the one the answer alone would have left.
TEST_F(CustomerListTest, ARefusedBoundIsAskedAgainInItsPlace) {
  struct Case {
    const char* type;
    std::vector<std::string> before;  // the bounds entered before the refused one
    const char* refused;
    int row, col;  // where the refused bound is typed
  } cases[] = {
      {"TELEPHONE", {}, "abc", 5, 22},
      {"NUMBER", {}, "abc", 5, 23},
      {"NUMBER", {"7"}, "x1", 6, 23},
      {"NAME", {"B"}, "A,B", 6, 16},
  };
  // The screen's rows, then the cursor as "row,column".
  auto rows = [&] {
    std::vector<std::string> all;
    for (int row = 1; row <= 25; ++row) all.push_back(screen().RowText(row));
    all.push_back(std::to_string(screen().CursorRow()) + "," +
                  std::to_string(screen().CursorCol()));
    return all;
  };
  auto expect_rows = [&](const std::vector<std::string>& expected) {
    const std::vector<std::string> shown = rows();
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(shown[i], expected[i]) << (i < 25 ? "row " + std::to_string(i + 1) : "cursor");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.refused);
    const std::string start = Keys('1', "", c.before);
    EXPECT_FALSE(Run(c.type, start));
    std::vector<std::string> waiting = rows();
    EXPECT_EQ(waiting.back(), std::to_string(c.row) + "," + std::to_string(c.col));
    waiting[13] = std::string("Redo from start") + std::string(65, ' ');
    EXPECT_FALSE(Run(c.type, start + c.refused + "{ENTER}"));
    expect_rows(waiting);

    EXPECT_FALSE(Run(c.type, start + "9{ENTER}"));
    const std::vector<std::string> answered = rows();
    EXPECT_FALSE(Run(c.type, start + c.refused + "{ENTER}9{ENTER}"));
    expect_rows(answered);
  }
}

// ---------------------------------------------------------------------------------------------
// Which customers a list shows

TEST_F(CustomerListTest, BoundsPickTheCustomers) {
  AddShop();
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    const char* type;
    V bounds;
    V names;
  } cases[] = {
      // A blank state is below "A"; a customer without telephone and one kept by name above
      // the telephone slots are listed where the list does not ask for those fields.
      {"name, defaults",
       "NAME",
       V(8),
       {"JOHN ADAMS", "MARY BAKER", "ANN CARTER", "DAN DAVIS", "FAY FOSTER"}},
      {"name from B",
       "NAME",
       {"B", "", "", "", "", "", "", ""},
       {"MARY BAKER", "ANN CARTER", "DAN DAVIS", "FAY FOSTER"}},
      {"name up to C: CARTER,ANN is above C",
       "NAME",
       {"", "C", "", "", "", "", "", ""},
       {"JOHN ADAMS", "MARY BAKER"}},
      {"name and city", "NAME", {"", "", "", "", "C", "E", "", ""}, {"DAN DAVIS"}},
      {"state, defaults",
       "STATE",
       V(6),
       {"ANN CARTER", "JOHN ADAMS", "MARY BAKER", "DAN DAVIS", "FAY FOSTER"}},
      {"state from lower-case a", "STATE", {"a", "", "", "", "", ""}, {"FAY FOSTER"}},
      {"state up to NY",
       "STATE",
       {"", "NY", "", "", "", ""},
       {"ANN CARTER", "JOHN ADAMS", "MARY BAKER"}},
      {"telephone, defaults: no telephone is below 1",
       "TELEPHONE",
       V(8),
       {"FAY FOSTER", "JOHN ADAMS", "ANN CARTER", "MARY BAKER"}},
      {"telephone from -1 after a refused entry",
       "TELEPHONE",
       {"abc{ENTER}-1", "", "", "", "", "", "", ""},
       {"DAN DAVIS", "FAY FOSTER", "JOHN ADAMS", "ANN CARTER", "MARY BAKER"}},
      {"telephone range",
       "TELEPHONE",
       {"5185550101", "5595550103", "", "", "", "", "", ""},
       {"JOHN ADAMS", "ANN CARTER"}},
      {"zip code, defaults",
       "ZIPCODE",
       V(6),
       {"JOHN ADAMS", "MARY BAKER", "FAY FOSTER", "DAN DAVIS", "ANN CARTER"}},
      {"zip code range", "ZIPCODE", {"2", "8", "", "", "", ""}, {"FAY FOSTER", "DAN DAVIS"}},
      {"record number, defaults reach the slots kept by name",
       "NUMBER",
       V(8),
       {"JOHN ADAMS", "MARY BAKER", "ANN CARTER", "FAY FOSTER", "DAN DAVIS"}},
      {"record numbers 3 to 5",
       "NUMBER",
       {"3", "5", "", "", "", "", "", ""},
       {"MARY BAKER", "ANN CARTER"}},
      {"record number and name",
       "NUMBER",
       {"", "", "B", "D", "", "", "", ""},
       {"MARY BAKER", "ANN CARTER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PrintedNames(c.type, c.bounds), c.names);
  }
}

TEST_F(CustomerListTest, EntriesLeadingToAFreeSlotOrOutsideTheFileAreSkipped) {
  Add(kAdams);
  Add(kBaker);
  // BAKER's slot freed while its values and its index entries stayed behind.
  RecordFile customers = files_.Customers();
  auto baker = customers.Get<CustomerRecord>(kBaker.slot);
  baker.SetStatus(CustomerRecord::kFree);
  customers.Put(kBaker.slot, baker);
  // Entries naming slots no file holds.
  CustomerRecord stray = CustomerRecord::Empty();
  stray.SetStatus(CustomerRecord::kUsed);
  stray.SetLastName("ZZ");
  stray.SetState("NY");
  for (int slot : {0, 20, 99, -3}) AddIndexEntries(inst().dir, inst().caps, stray, slot);
  EXPECT_EQ(PrintedNames("NAME", Empty("NAME")), std::vector<std::string>{"JOHN ADAMS"});
  EXPECT_EQ(PrintedNames("NUMBER", Empty("NUMBER")), std::vector<std::string>{"JOHN ADAMS"});
}

// What an interrupted removal leaves: a free entry among the used ones and a count that stops
// before the last of them. Every customer is still listed.
TEST_F(CustomerListTest, AGapAndAShortCountInAnIndexDropNoCustomer) {
  AddShop();
  std::vector<std::string> sound = PrintedNames("NUMBER", Empty("NUMBER"));
  ASSERT_EQ(sound.size(), 5u);
  RecordFile index = OpenCustomerIndex(inst().dir, CustomerIndexKind::Record);
  const std::vector<std::uint8_t> free_entry = EmptyIndexEntryImage(CustomerIndexKind::Record);
  std::vector<std::uint8_t> second(index.RecordLength());
  index.Read(3, second);
  index.Write(3, free_entry);
  index.Write(8, second);  // moved past the others
  std::vector<std::uint8_t> header(index.RecordLength());
  index.Read(1, header);
  PutInt32(header, IndexInfo(CustomerIndexKind::Record).SlotOffset(), 4);
  PutInt32(header, 1, 1);  // unsorted: the listing sorts it first
  index.Write(1, header);
  EXPECT_EQ(PrintedNames("NUMBER", Empty("NUMBER")), sound);

  // Marked sorted, so the listing reads it as it stands.
  index.Write(3, free_entry);
  index.Write(8, second);
  PutInt32(header, 1, 0);
  index.Write(1, header);
  std::vector<std::string> names = PrintedNames("NUMBER", Empty("NUMBER"));
  std::sort(names.begin(), names.end());
  std::sort(sound.begin(), sound.end());
  EXPECT_EQ(names, sound);
}

TEST_F(CustomerListTest, ACustomerInTheLastSlotIsListedByRecordNumber) {
  ASSERT_EQ(inst().caps.CustomerSlots(), 19);
  Add(kAdams);
  Add({19, "LAST", "LEE", "9 END RD", "ROME", "NY", "13440", 3155550119});
  EXPECT_EQ(PrintedNames("NUMBER", Empty("NUMBER")),
            (std::vector<std::string>{"JOHN ADAMS", "LEE LAST"}));
}

TEST_F(CustomerListTest, PrinterGetsTheTitleAndSixLinesPerRecordWithoutClosingPrompt) {
  AddShop();
  ASSERT_TRUE(Run("NAME", Keys('1', "p", {"B", "D", "", "", "", "", "", ""})));
  EXPECT_EQ(backend_->PrinterLines(), (std::vector<std::string>{
                                          std::string(19, ' ') + "CUSTOMER LIST BY NAME",
                                          "MARY BAKER",
                                          "2 OAK AVE         ",
                                          "BUFFALO, NY  14201",
                                          "(716) 555-0102",
                                          "RECORD NUMBER  3 ",
                                          " ",
                                          "ANN CARTER",
                                          "3 ELM RD          ",
                                          "FRESNO, CA  93701",
                                          "(559) 555-0103",
                                          "RECORD NUMBER  4 ",
                                          " ",
                                      }));
  EXPECT_FALSE(backend_->KeysLeft());
}

// ---------------------------------------------------------------------------------------------
// Complete records on the screen

TEST_F(CustomerListTest, ScreenPausesAfterEveryThirdRecord) {
  AddShop();
  const std::string bounds = Keys('1', "", Empty("STATE"));
  const std::string title = std::string(28, ' ') + "CUSTOMER LIST BY STATE";
  const std::string continue_line = "PRESS <RETURN> TO CONTINUE <ESC>APE TO RETURN TO MENU";

  EXPECT_FALSE(Run("STATE", bounds));  // waits at the first pause
  EXPECT_EQ(Row(1), title);
  EXPECT_EQ(Row(2), "");
  const std::vector<std::string> first_page = {
      "ANN CARTER", "3 ELM RD",  "FRESNO, CA  93701",  "(559) 555-0103", "RECORD NUMBER  4", "",
      "JOHN ADAMS", "1 MAIN ST", "ALBANY, NY  12201",  "(518) 555-0101", "RECORD NUMBER  2", "",
      "MARY BAKER", "2 OAK AVE", "BUFFALO, NY  14201", "(716) 555-0102", "RECORD NUMBER  3", ""};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(Row(3 + i), first_page[i]) << "row " << 3 + i;
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Row(22), continue_line);

  EXPECT_FALSE(Run("STATE", bounds + " "));  // any key: the next page, then the closing prompt
  EXPECT_EQ(Row(1), title);
  const std::vector<std::string> second_page = {
      "DAN DAVIS",  "4 BAY ST", "DALLAS, TX  75201", "(0) -0",         "RECORD NUMBER  15", "",
      "FAY FOSTER", "6 ASH CT", "AUSTIN, tx  73301", "(512) 555-0106", "RECORD NUMBER  6",  ""};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Row(3 + i), second_page[i]) << "row " << 3 + i;
  for (int row = 15; row <= 21; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(Row(22), "NO MORE RECORDS - PRESS RETURN TO CONTINUE");
  EXPECT_EQ(screen().WindowTop(), 1);
  EXPECT_EQ(screen().WindowBottom(), 24);

  EXPECT_TRUE(Run("STATE", bounds + " {ENTER}"));
  EXPECT_FALSE(backend_->KeysLeft());
  EXPECT_TRUE(backend_->Printed().empty());
}

TEST_F(CustomerListTest, EscapeAtAPauseEndsTheListWithoutClosingPrompt) {
  AddShop();
  EXPECT_TRUE(Run("STATE", Keys('1', "", Empty("STATE")) + "{ESC}"));
  EXPECT_EQ(Row(22), "PRESS <RETURN> TO CONTINUE <ESC>APE TO RETURN TO MENU");
  EXPECT_EQ(screen().WindowTop(), 1);
  EXPECT_EQ(screen().WindowBottom(), 24);
}

TEST_F(CustomerListTest, ThirdRecordIsFollowedByThePauseEvenWhenLast) {
  for (const Customer& c : {kAdams, kBaker, kCarter}) Add(c);
  const std::string keys = Keys('1', "", Empty("NUMBER"));
  EXPECT_FALSE(Run("NUMBER", keys));
  EXPECT_EQ(Row(15), "ANN CARTER");
  EXPECT_EQ(Row(22), "PRESS <RETURN> TO CONTINUE <ESC>APE TO RETURN TO MENU");

  EXPECT_FALSE(Run("NUMBER", keys + "x"));
  for (int row = 3; row <= 21; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(Row(22), "NO MORE RECORDS - PRESS RETURN TO CONTINUE");
}

// ---------------------------------------------------------------------------------------------
// Mailing labels

TEST_F(CustomerListTest, LabelsOnScreenPauseAfterEveryThird) {
  AddShop();
  const std::string keys = Keys('2', "", Empty("NAME"));
  EXPECT_FALSE(Run("NAME", keys));
  EXPECT_EQ(Row(1), std::string(23, ' ') + "CUSTOMER LIST BY NAME");
  const std::vector<std::string> first = {
      "", "JOHN ADAMS", "1 MAIN ST", "ALBANY, NY  12201",  "", "",
      "", "MARY BAKER", "2 OAK AVE", "BUFFALO, NY  14201", "", "",
      "", "ANN CARTER", "3 ELM RD",  "FRESNO, CA  93701",  "", ""};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(Row(2 + i), first[i]) << "row " << 2 + i;
  EXPECT_EQ(Row(20), "PRESS <RETURN> TO CONTINUE <ESC>APE TO RETURN TO MENU");

  // Any key: the screen is cleared (no title) and the labels go on.
  EXPECT_FALSE(Run("NAME", keys + " "));
  const std::vector<std::string> rest = {"", "DAN DAVIS",  "4 BAY ST", "DALLAS, TX  75201", "", "",
                                         "", "FAY FOSTER", "6 ASH CT", "AUSTIN, tx  73301", "", ""};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Row(1 + i), rest[i]) << "row " << 1 + i;
  EXPECT_EQ(Row(13), "NO MORE RECORDS - PRESS RETURN TO CONTINUE");

  EXPECT_TRUE(Run("NAME", keys + " {ENTER}"));
  EXPECT_TRUE(Run("NAME", keys + "{ESC}"));  // Escape at the pause: no closing prompt
  EXPECT_TRUE(backend_->Printed().empty());
}

TEST_F(CustomerListTest, LabelsOnPrinterFollowEachOtherThenTheClosingPrompt) {
  AddShop();
  // The customer kept by name, without telephone, gets its label too.
  EXPECT_FALSE(Run("NAME", Keys('2', "P", {"C", "E", "", "", "", "", "", ""})));
  EXPECT_EQ(backend_->PrinterLines(), (std::vector<std::string>{
                                          " ",
                                          "ANN CARTER",
                                          "3 ELM RD          ",
                                          "FRESNO, CA  93701",
                                          " ",
                                          " ",
                                          " ",
                                          "DAN DAVIS",
                                          "4 BAY ST          ",
                                          "DALLAS, TX  75201",
                                          " ",
                                          " ",
                                      }));
  EXPECT_EQ(Row(1), std::string(23, ' ') + "CUSTOMER LIST BY NAME");
  EXPECT_EQ(Row(2), "NO MORE RECORDS - PRESS RETURN TO CONTINUE");
}

// ---------------------------------------------------------------------------------------------
// An empty index

TEST_F(CustomerListTest, EmptyIndexShowsTheClosingPromptAtOnce) {
  EXPECT_FALSE(Run("ZIPCODE", Keys('1', "", Empty("ZIPCODE"))));
  for (int row = 3; row <= 21; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(Row(22), "NO MORE RECORDS - PRESS RETURN TO CONTINUE");
  EXPECT_TRUE(Run("ZIPCODE", Keys('1', "", Empty("ZIPCODE")) + "{ENTER}"));
}

TEST_F(CustomerListTest, EmptyIndexPrintsOnlyTheTitle) {
  ASSERT_TRUE(Run("NUMBER", Keys('1', "P", Empty("NUMBER"))));
  EXPECT_EQ(backend_->PrinterLines(),
            std::vector<std::string>{std::string(19, ' ') + "CUSTOMER LIST BY RECORD NUMBER"});
}

TEST_F(CustomerListTest, MissingCustomerFileEndsTheProgram) {
  std::filesystem::remove(inst().dir.PathOf("CUSTOMER.DAT"));
  EXPECT_THROW(Run("NAME", "3"), FileNotFound);
}

}  // namespace
}  // namespace shelfward
