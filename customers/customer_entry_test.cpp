#include "customers/customer_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/script_backend.h"
#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_test_files.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using testing::CustomerFiles;
using Bytes8 = std::vector<std::uint8_t>;

// Keeps every screen the dialogue waited on, so notices that a later clear wipes can be checked.
class RecordingBackend : public ScriptBackend {
 public:
  void Present(const Screen& screen) override {
    shots.push_back(screen);
    ScriptBackend::Present(screen);
  }
  std::vector<Screen> shots;
};

struct Entry : testing::ScriptConsole<RecordingBackend> {
  explicit Entry(int prime = 120) : files(prime) {}

  // One dialogue; the script must be used up exactly.
  void Run(EntryMode mode, std::string_view keys) {
    backend.shots.clear();
    backend.Type(keys);
    CustomerEntry(con, files.inst, mode);
    EXPECT_FALSE(backend.KeysLeft()) << "keys left after the dialogue";
  }
  // Whether any screen waited on showed `text` at (row, col).
  bool Shown(int row, int col, std::string_view text) const {
    for (const Screen& s : backend.shots)
      if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
    return false;
  }

  CustomerRecord At(std::int64_t slot) const { return files.Customers().Get<CustomerRecord>(slot); }
  std::vector<Bytes8> Files() const {
    std::vector<Bytes8> all;
    auto add = [&](const RecordFile& f) {
      for (std::int64_t n = 1; n <= f.Count(); ++n) {
        Bytes8 b(f.RecordLength());
        f.Read(n, b);
        all.push_back(b);
      }
    };
    add(files.Customers());
    for (const CustomerIndexInfo& info : kCustomerIndexes)
      add(OpenCustomerIndex(files.inst.dir, info.kind));
    return all;
  }
  // Slots listed by an index, in its order.
  std::vector<std::int32_t> Listed(CustomerIndexKind kind) const {
    RecordFile index = OpenCustomerIndex(files.inst.dir, kind);
    std::vector<std::int32_t> slots;
    for (std::int64_t n = 2; n <= IndexCount(index); ++n) slots.push_back(IndexEntrySlot(index, n));
    return slots;
  }

  CustomerFiles files;
};

// A form row: the label from column 1, the value from column 34.
std::string AtColumn34(std::string_view label, std::string_view value) {
  std::string row(label);
  row.resize(33, ' ');
  return row + std::string(value);
}

// The keys of a whole add: the selection, the key, the form, both questions answered by Enter.
std::string AddByPhone(std::string_view digits, std::string_view first, std::string_view last,
                       std::string_view state = "NY") {
  return "1" + std::string(digits) + "{ENTER}" + std::string(first) + "{ENTER}" +
         std::string(last) + "{ENTER}1 MAIN ST{ENTER}ALBANY{ENTER}" + std::string(state) +
         "{ENTER}12203{ENTER}{ENTER}{ENTER}";
}
std::string AddByName(std::string_view first, std::string_view last,
                      std::string_view state = "NY") {
  return "2" + std::string(first) + "{ENTER}" + std::string(last) +
         "{ENTER}{ENTER}{ENTER}9 ELM ST{ENTER}TROY{ENTER}" + std::string(state) +
         "{ENTER}12180{ENTER}{ENTER}{ENTER}";
}

// --- The telephone template

TEST(EnterTelephone, KeyByKey) {
  struct Case {
    const char* keys;
    double number;
    const char* shown;  // the template afterwards
  } cases[] = {
      {"2125551234{ENTER}", 2125551234, "(212) 555-1234"},
      {"{BS}2125551234{ENTER}", 2125551234, "(212) 555-1234"},    // first position: redrawn
      {"212555{BS}91234{ENTER}", 2125591234, "(212) 559-1234"},   // back from the seventh
      {"2{ENTER}25551234{ENTER}", 2025551234, "(2 2) 555-1234"},  // Enter counts as 0 there
      {"2A2555X234{ENTER}", 2025550234, "(2A2) 555-X234"},        // letters count as 0
      {"2125551239{BS}4{ENTER}", 2125551234, "(212) 555-1234"},   // Backspace after the tenth
      {"{ENTER}", 0, "(   )    -    "},
      {"21{ENTER}", 0, "(21 )    -    "},
      {"212555123{ENTER}", 0, "(212) 555-123 "},
  };
  for (const auto& c : cases) {
    ScriptBackend backend(c.keys);
    Console con(backend);
    EXPECT_EQ(EnterTelephone(con, 1, 25), c.number) << c.keys;
    EXPECT_EQ(con.screen().Text(1, 25, 14), c.shown) << c.keys;
    EXPECT_FALSE(backend.KeysLeft()) << c.keys;
  }
}

TEST(EnterTelephone, BackspaceOnTheSeventhPositionReturnsToTheSixth) {
  ScriptBackend backend("212555{BS}");
  Console con(backend);
  EXPECT_THROW(EnterTelephone(con, 1, 25), ScriptExhausted);
  EXPECT_EQ(con.screen().Text(1, 25, 14), "(212) 55 -    ");  // the dash stays
  EXPECT_EQ(con.screen().CursorCol(), 25 + 8);
}

// --- Selecting and looking up

TEST(CustomerEntry, SelectionMenuIgnoresOtherKeys) {
  Entry e;
  e.backend.Type("x9");
  EXPECT_THROW(CustomerEntry(e.con, e.files.inst, EntryMode::Add), ScriptExhausted);
  EXPECT_EQ(testing::RowsThatDiffer(e.con.screen(), 1,
                                    {
                                        "                   CUSTOMER SELECTION TYPE MENU",
                                        "",
                                        "CODE              FUNCTION",
                                        "1-             SELECT BY TELEPHONE NUMBER",
                                        "2-             SELECT BY NAME",
                                        "",
                                        "SELECT 1 OR 2 ABOVE",
                                    }),
            "");
}

TEST(CustomerEntry, InvalidNumberNoticeThenTheMenuAgain) {
  Entry e;
  e.backend.Type("1212{ENTER}");
  EXPECT_THROW(CustomerEntry(e.con, e.files.inst, EntryMode::Add), ScriptExhausted);
  EXPECT_TRUE(e.Shown(3, 1, "INVALID NUMBER-TRY AGAIN"));
  EXPECT_TRUE(e.Shown(4, 1, "YOU PRESSED RETURN BEFORE THE NUMBER WAS"));
  EXPECT_TRUE(e.Shown(5, 1, "COMPLETED OR YOU ENTERED LETTERS OR OTHER CHARACTERS"));
  EXPECT_EQ(e.Row(7), "SELECT 1 OR 2 ABOVE");  // after the pause: the selection again
  EXPECT_EQ(e.At(CustomerKeySlot(e.files.inst.caps, 2120000000)), CustomerRecord::Empty());
}

TEST(CustomerEntry, AddByTelephone) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN Q", "SMITH"));
  EXPECT_TRUE(e.Shown(1, 1, "ENTER TELEPHONE NUMBER  (212) 555-1234"));
  EXPECT_EQ(e.Row(1),
            std::string(11, ' ') + "ENTER CUSTOMER DATA FOR  TELEPHONE NUMBER (212) 555-1234");
  EXPECT_EQ(e.Row(3), "FIRST NAME AND MIDDLE INITIAL:   JOHN Q");
  EXPECT_EQ(e.Row(4), AtColumn34("LAST NAME:", "SMITH"));
  EXPECT_EQ(e.Row(9), AtColumn34("PHONE:", "(212) 555-1234"));
  EXPECT_EQ(e.Row(12), "ARE THE ABOVE ENTRIES CORRECT? Y OR N  [Y]");
  EXPECT_EQ(e.Row(13), "DO YOU WANT TO WRITE THIS RECORD TO DISK? Y OR N  [Y]");
  EXPECT_EQ(e.con.screen().At(1, 12).fg, 0);
  EXPECT_EQ(e.con.screen().At(1, 12).bg, 7);

  CustomerRecord r = e.At(114);
  EXPECT_EQ(r.Status(), 0);
  EXPECT_EQ(r.NextFlag(), 254);
  EXPECT_EQ(r.PrevFlag(), 254);
  EXPECT_EQ(r.HomeSlot(), 114);
  EXPECT_EQ(r.LastName(), "SMITH          ");
  EXPECT_EQ(r.FirstName(), "JOHN Q         ");
  EXPECT_EQ(r.Street(), "1 MAIN ST         ");
  EXPECT_EQ(r.State(), "NY   ");
  EXPECT_EQ(r.Phone(), 2125551234);
  EXPECT_EQ(r.SpareByte(), ' ');
  for (const CustomerIndexInfo& info : kCustomerIndexes)
    EXPECT_EQ(e.Listed(info.kind), (std::vector<std::int32_t>{114})) << info.file_name;

  // The same number again, whatever the names.
  e.Run(EntryMode::Add, "12125551234{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(2), "CUSTOMER NUMBER ALREADY EXISTS");
  EXPECT_EQ(e.Row(3), "PRESS RETURN TO CONTINUE?");
}

TEST(CustomerEntry, AddByNameKeepsTheTypedNamesOnEnter) {
  Entry e;
  e.Run(EntryMode::Add,
        "2JOHN{ENTER}abc{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}");
  EXPECT_TRUE(e.Shown(3, 1, "ENTER FIRST NAME AND MIDDLE INITIAL:   JOHN"));
  EXPECT_TRUE(e.Shown(4, 1, AtColumn34("ENTER LAST NAME:", "abc")));
  EXPECT_EQ(e.Row(1), std::string(18, ' ') + "ENTER CUSTOMER DATA FOR NO TELEPHONE NUMBER");
  CustomerRecord r = e.At(121);  // ABC: 123 -> h = 3 -> 120 + 1
  EXPECT_EQ(r.Status(), 0);
  EXPECT_EQ(r.HomeSlot(), 121);
  EXPECT_EQ(TrimRight(r.LastName()), "ABC");
  EXPECT_EQ(TrimRight(r.FirstName()), "JOHN");
  EXPECT_EQ(r.Phone(), 0);

  // Found again by name: an add reports it, a change shows it.
  e.Run(EntryMode::Add, "2JOHN{ENTER}ABC{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(6), "CUSTOMER NUMBER ALREADY EXISTS");
  e.Run(EntryMode::Change, "2JOHN{ENTER} Abc {ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(1), std::string(27, ' ') + "MODIFY RECORD PROCESSING");
  EXPECT_EQ(e.Row(2), "RECORD NUMBER  121");
  EXPECT_EQ(e.Row(13), "DO YOU WANT TO MODIFY ANOTHER RECORD? Y OR N  [N]");
}

TEST(CustomerEntry, NoticesForAbsentCustomers) {
  Entry e;
  e.Run(EntryMode::Change, "12125551234{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(2), "CUSTOMER RECORD DOES NOT EXIST");
  EXPECT_EQ(e.Row(3), "PRESS RETURN TO CONTINUE");
  // By name the notice's prompt takes the row of the first name, with nothing of it behind;
  // the last name stays as typed.
  e.Run(EntryMode::Delete, "2NOBODY{ENTER}LEE{ENTER}{ENTER}");
  EXPECT_EQ(testing::RowsThatDiffer(e.con.screen(), 1,
                                    {"", "CUSTOMER NOT ON RECORD", "PRESS RETURN TO CONTINUE?",
                                     AtColumn34("ENTER LAST NAME:", "LEE"), ""}),
            "");
  // A change by name gives its notice below the name entry, which stays whole.
  e.Run(EntryMode::Change, "2NOBODY{ENTER}LEE{ENTER}{ENTER}");
  EXPECT_EQ(
      testing::RowsThatDiffer(e.con.screen(), 1,
                              {"", "", "ENTER FIRST NAME AND MIDDLE INITIAL:   NOBODY",
                               AtColumn34("ENTER LAST NAME:", "LEE"), "",
                               "CUSTOMER RECORD DOES NOT EXIST", "PRESS RETURN TO CONTINUE", ""}),
      "");
  EXPECT_EQ(e.Files(), Entry().Files());  // nothing written
}

TEST(CustomerEntry, BlankLastNameIsAskedAgain) {
  // A last name of blanks in quotes is no name: it must not become a lookup of the customers
  // without telephone, which would find JOHN 123 in the first slot of the name range.
  Entry e;
  e.Run(EntryMode::Add, AddByName("JOHN", "123"));
  const auto before = e.Files();
  e.Run(EntryMode::Delete, "2JOHN{ENTER}\" \"{ENTER}ZZZ{ENTER}{ENTER}");
  EXPECT_TRUE(e.Shown(2, 1, "CUSTOMER NOT ON RECORD"));
  EXPECT_FALSE(e.Shown(1, 28, "DELETE RECORD PROCESSING"));
  EXPECT_EQ(e.Files(), before);
}

// --- Declining, changing, deleting

TEST(CustomerEntry, DeclinedAddLeavesTheSlotFreeAndTheChainIntact) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN", "SMITH"));
  auto before = e.Files();
  // 2125551354 shares home slot 114: the add reserves 115 behind it, then is declined.
  e.Run(EntryMode::Add,
        "12125551354{ENTER}ANN{ENTER}LEE{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}N{ENTER}");
  EXPECT_EQ(e.Files(), before);
  EXPECT_EQ(e.At(115), CustomerRecord::Empty());
  EXPECT_EQ(e.At(114).NextFlag(), 254);
  // The same key can be added at once.
  e.Run(EntryMode::Add, AddByPhone("2125551354", "ANN", "LEE"));
  EXPECT_EQ(e.At(115).Phone(), 2125551354);
  EXPECT_EQ(e.At(115).PrevLink(), 114);
  EXPECT_EQ(e.At(114).NextLink(), 115);
}

TEST(CustomerEntry, ModifyWithEnterEverywhereRewritesUnchanged) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN", "SMITH"));
  e.Run(EntryMode::Add, AddByName("MARY", "JONES"));
  auto before = e.Files();
  e.Run(EntryMode::Change,
        "12125551234{ENTER}N{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(e.Files(), before);
  e.Run(EntryMode::Change,
        "2MARY{ENTER}JONES{ENTER}N{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}"
        "{ENTER}");
  EXPECT_EQ(e.Files(), before);
}

TEST(CustomerEntry, ModifyReplacesTheIndexEntriesOfChangedValues) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN", "SMITH", "NY"));
  e.Run(EntryMode::Add, AddByPhone("5185550000", "ANN", "LEE", "NY"));
  // SMITH moves to CA; the form is typed over the record shown.
  e.Run(EntryMode::Change,
        "12125551234{ENTER}N{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}CA{ENTER}{ENTER}{ENTER}"
        "{ENTER}");
  EXPECT_EQ(e.Row(7), AtColumn34("STATE:", "CA"));
  EXPECT_EQ(e.At(114).State(), "CA   ");
  RecordFile state = OpenCustomerIndex(e.files.inst.dir, CustomerIndexKind::State);
  ASSERT_EQ(IndexCount(state), 3);
  EXPECT_EQ(state.Get<CustomerStateEntry>(2).Key(), "NY   ");  // LEE
  EXPECT_EQ(state.Get<CustomerStateEntry>(3).Key(), "CA   ");  // SMITH, once
  EXPECT_EQ(state.Get<CustomerStateEntry>(3).Slot(), 114);
  EXPECT_EQ(e.Listed(CustomerIndexKind::Name).size(), 2u);
}

TEST(CustomerEntry, DeleteWithTheNoticeAndTheChainsNextRecordFollowed) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN", "SMITH"));
  e.Run(EntryMode::Add, AddByPhone("2125551354", "ANN", "LEE", "CA"));  // behind it in slot 115
  e.Run(EntryMode::Delete,
        "12125551234{ENTER}N{ENTER}{ENTER}");  // not deleted: the another-record question
  EXPECT_EQ(e.Row(10), "DO YOU WANT TO DELETE THIS RECORD? Y OR N? N");
  EXPECT_EQ(e.Row(13), "DO YOU WANT TO DELETE ANOTHER RECORD? Y OR N  [N]");
  EXPECT_EQ(e.At(114).Phone(), 2125551234);

  e.Run(EntryMode::Delete, "12125551234{ENTER}Y{ENTER}");
  EXPECT_EQ(e.Row(12), std::string(29, ' ') + "COMPUTER IS WORKING");
  // LEE moved into the head slot; every index names it there, once.
  EXPECT_EQ(e.At(114).Phone(), 2125551354);
  EXPECT_EQ(e.At(115), CustomerRecord::Empty());
  for (const CustomerIndexInfo& info : kCustomerIndexes)
    EXPECT_EQ(e.Listed(info.kind), (std::vector<std::int32_t>{114})) << info.file_name;
  RecordFile rec = OpenCustomerIndex(e.files.inst.dir, CustomerIndexKind::Record);
  EXPECT_EQ(rec.Get<CustomerRecEntry>(2).Key(), 114);
  RecordFile name = OpenCustomerIndex(e.files.inst.dir, CustomerIndexKind::Name);
  EXPECT_EQ(TrimRight(name.Get<CustomerNameEntry>(2).Key()), "LEE            ,ANN");
}

TEST(CustomerEntry, ARelocatedCustomersEntriesFollowIt) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN", "SMITH", "NY"));  // home 114
  e.Run(EntryMode::Add, AddByPhone("2125551354", "ANN", "LEE", "CA"));     // home 114, kept in 115
  // 2125551235 has home 115: LEE moves on to 116 to make room.
  e.Run(EntryMode::Add, AddByPhone("2125551235", "BOB", "KING", "WY"));
  EXPECT_EQ(e.At(115).Phone(), 2125551235);
  EXPECT_EQ(e.At(116).Phone(), 2125551354);
  EXPECT_EQ(e.Listed(CustomerIndexKind::Phone), (std::vector<std::int32_t>{114, 116, 115}));
  EXPECT_EQ(e.Listed(CustomerIndexKind::State), (std::vector<std::int32_t>{114, 116, 115}));
  RecordFile rec = OpenCustomerIndex(e.files.inst.dir, CustomerIndexKind::Record);
  EXPECT_EQ(rec.Get<CustomerRecEntry>(3).Key(), 116);
  // LEE is still found by its number, at its new slot.
  e.Run(EntryMode::Change, "12125551354{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(2), "RECORD NUMBER  116");
}

TEST(CustomerEntry, AnotherRecordStartsAgainAtTheSelection) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN", "SMITH"));
  e.Run(EntryMode::Add, AddByName("MARY", "JONES"));
  e.Run(EntryMode::Delete, "12125551234{ENTER}N{ENTER}y{ENTER}2MARY{ENTER}JONES{ENTER}Y{ENTER}");
  EXPECT_EQ(e.At(114).Phone(), 2125551234);
  EXPECT_EQ(e.Listed(CustomerIndexKind::Name), (std::vector<std::int32_t>{114}));
}

// --- Changing the name of a customer kept by name

TEST(CustomerEntry, NameChangeMovesTheCustomerToItsNewChain) {
  Entry e;
  e.Run(EntryMode::Add, AddByName("JOHN", "ABC"));
  e.Run(EntryMode::Add, AddByPhone("2125551234", "ZED", "ZULU"));
  // ABC becomes XYZ: 2676 -> h = 36 -> home 138.
  e.Run(EntryMode::Change,
        "2JOHN{ENTER}ABC{ENTER}N{ENTER}{ENTER}XYZ{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}"
        "{ENTER}");
  EXPECT_EQ(e.At(121), CustomerRecord::Empty());
  CustomerRecord r = e.At(138);
  EXPECT_EQ(r.Status(), 0);
  EXPECT_EQ(r.HomeSlot(), 138);
  EXPECT_EQ(TrimRight(r.LastName()), "XYZ");
  EXPECT_EQ(TrimRight(r.Street()), "9 ELM ST");
  EXPECT_EQ(e.Listed(CustomerIndexKind::Name), (std::vector<std::int32_t>{114, 138}));
  EXPECT_EQ(e.Listed(CustomerIndexKind::Record), (std::vector<std::int32_t>{114, 138}));
  EXPECT_EQ(e.Listed(CustomerIndexKind::State), (std::vector<std::int32_t>{114, 138}));
  RecordFile rec = OpenCustomerIndex(e.files.inst.dir, CustomerIndexKind::Record);
  EXPECT_EQ(rec.Get<CustomerRecEntry>(3).Key(), 138);

  // Found under the new name, no longer under the old one.
  e.Run(EntryMode::Change, "2JOHN{ENTER}XYZ{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(2), "RECORD NUMBER  138");
  e.Run(EntryMode::Change, "2JOHN{ENTER}ABC{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(6), "CUSTOMER RECORD DOES NOT EXIST");
}

TEST(CustomerEntry, NameChangeToAStoredNameChangesNothing) {
  Entry e;
  e.Run(EntryMode::Add, AddByName("JOHN", "ABC"));
  e.Run(EntryMode::Add, AddByName("JOHN", "XYZ"));
  auto before = e.Files();
  e.Run(EntryMode::Change,
        "2JOHN{ENTER}ABC{ENTER}N{ENTER}{ENTER}XYZ{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}"
        "{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(15), "CUSTOMER NAME ALREADY EXISTS");
  EXPECT_EQ(e.Row(16), "PRESS RETURN TO CONTINUE?");
  EXPECT_EQ(e.Files(), before);
}

TEST(CustomerEntry, NameTypedAnewInTheAddFormDecidesTheChain) {
  Entry e;
  e.Run(EntryMode::Add,
        "2JOHN{ENTER}ABC{ENTER}{ENTER}XYZ{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(e.At(121), CustomerRecord::Empty());
  EXPECT_EQ(TrimRight(e.At(138).LastName()), "XYZ");
  EXPECT_EQ(e.At(138).HomeSlot(), 138);
  EXPECT_EQ(e.Listed(CustomerIndexKind::Name), (std::vector<std::int32_t>{138}));
}

TEST(CustomerEntry, ALastNameTypedInTheFormStaysFindableByName) {
  Entry e;
  e.Run(EntryMode::Add,
        "2JOHN{ENTER}ABC{ENTER}{ENTER}xyz{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(TrimRight(e.At(138).LastName()), "XYZ") << "stored as a lookup compares it";
  e.Run(EntryMode::Change, "2JOHN{ENTER}xyz{ENTER}{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(2), "RECORD NUMBER  138");

  // Quoted blanks for the last name keep the name the customer is kept by.
  auto before = e.Files();
  e.Run(EntryMode::Change,
        "2JOHN{ENTER}XYZ{ENTER}N{ENTER}{ENTER}\" \"{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}"
        "{ENTER}");
  EXPECT_EQ(e.Files(), before);
}

// --- A full file and a damaged one

// The indexes hold P - 1 entries while CUSTOMER.DAT has P + P/2 slots: once they are full an
// add is refused as a full file, with nothing written, instead of storing a customer that no
// list would ever show. A delete makes room again.
TEST(CustomerEntry, AFullIndexRefusesTheAddInsteadOfStoringACustomerWithoutEntries) {
  Entry e(4);  // 6 slots, telephone keys 1..3, indexes of 3 entries
  for (const char* digits : {"0000000001", "0000000002", "0000000003"})
    e.Run(EntryMode::Add, AddByPhone(digits, "A", "B"));
  for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(e.At(slot).Status(), 0) << slot;
  auto before = e.Files();
  e.Run(EntryMode::Add, "10000000005{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(2), "CUSTOMER FILE IS FULL");
  EXPECT_EQ(e.Row(3), "PRESS RETURN TO CONTINUE?");
  EXPECT_EQ(e.Files(), before);
  // A stored number is still reported as stored, not as a full file.
  e.Run(EntryMode::Add, "10000000002{ENTER}{ENTER}");
  EXPECT_EQ(e.Row(2), "CUSTOMER NUMBER ALREADY EXISTS");

  e.Run(EntryMode::Delete, "10000000002{ENTER}Y{ENTER}");
  e.Run(EntryMode::Add, AddByPhone("0000000005", "C", "D"));
  EXPECT_EQ(e.Listed(CustomerIndexKind::Phone).size(), 3u);
}

TEST(CustomerEntry, DamagedChainEndsTheDialogue) {
  Entry e;
  e.Run(EntryMode::Add, AddByPhone("2125551234", "JOHN", "SMITH"));
  RecordFile customers = e.files.Customers();
  CustomerRecord r = customers.Get<CustomerRecord>(114);
  r.SetNextFlag(0);
  r.SetNextLink(999);  // outside the file
  customers.Put(114, r);
  e.backend.Type("12125551354{ENTER}");
  EXPECT_THROW(CustomerEntry(e.con, e.files.inst, EntryMode::Add), DamagedFile);
}

}  // namespace
}  // namespace shelfward
