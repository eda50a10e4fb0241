#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/script_backend.h"
#include "forms/test_kit.h"
#include "salesperson/reproll.h"
#include "salesperson/salesperson_record.h"
#include "store/files.h"
#include "store/testing/fault_test_kit.h"
#include "values/errors.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 12;

// Keeps every screen the program presented, so a message that a later step erases (the
// refusal shown during its pause) can still be checked.
class RecordingBackend : public ScriptBackend {
 public:
  using ScriptBackend::ScriptBackend;
  void Present(const Screen& screen) override {
    shown.push_back(screen);
    ScriptBackend::Present(screen);
  }
  std::optional<KeyEvent> TakeKey() override {
    auto e = ScriptBackend::TakeKey();
    if (e && on_key) on_key(*e);
    return e;
  }
  std::vector<Screen> shown;
  std::function<void(const KeyEvent&)> on_key;  // runs as each key is taken
};

// A data folder of its own, the script back end and the console over it.
struct Reproll : testing::DialogueBench<RecordingBackend> {
  Reproll() : DialogueBench({}, "reproll") { inst.caps.SalespersonSlots = kSlots; }

  fs::path File() const { return folder.path() / "SALESMAN.DAT"; }
  void WriteFile(const std::string& bytes) const {
    std::ofstream(File(), std::ios::binary) << bytes;
  }
  std::string FileBytes() const {
    std::ifstream in(File(), std::ios::binary);
    EXPECT_TRUE(in) << "SALESMAN.DAT is missing";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the whole program on the keys; it must end through choice 4.
  void Run(std::string_view keys) {
    backend.Type(keys);
    RunReproll(con, inst);
    EXPECT_FALSE(backend.KeysLeft()) << "keys left over after the program ended";
  }
  // Whether some presented screen showed `text` at row, col with `title` on row 5.
  bool Showed(int row, int col, const std::string& text, const std::string& title = {}) const {
    for (const Screen& s : backend.shown)
      if (s.Text(row, col, static_cast<int>(text.size())) == text &&
          (title.empty() || s.Text(5, 1, static_cast<int>(title.size())) == title))
        return true;
    return false;
  }
};

// The record images, spelled out byte by byte rather than through the record type.
std::string Free() {
  std::string r(101, ' ');
  r[0] = '\xff';
  return r;
}
std::string Used(const std::string& name) {
  std::string r = std::string(1, '\0') + name;
  r.resize(100, ' ');
  return r + ' ';
}
std::string FreeFile(int records) {
  std::string s;
  for (int i = 0; i < records; ++i) s += Free();
  return s;
}
// A pre-formatted file with record n replaced.
std::string With(std::string file, int n, const std::string& record) {
  file.replace(static_cast<std::size_t>(n - 1) * 101, 101, record);
  return file;
}

const std::string kAddTitle = "                ADD SALESMAN DATA ENTRY";
const std::string kModifyTitle = "             MODIFY SALESMAN DATA ENTRY";
const std::string kDeleteTitle = "             DELETE SALESMAN DATA ENTRY";
const std::string kInvalid = "INVALID NUMBER-ENTER A NUMBER 1 TO  12 ";

TEST(SalespersonRecord, ImagesAndStates) {
  auto image = [](const SalespersonRecord& r) {
    return std::string(r.bytes.begin(), r.bytes.end());
  };
  EXPECT_EQ(image(SalespersonRecord::Empty()), Free());
  SalespersonRecord r = SalespersonRecord::InUse(std::string(120, 'Q'));
  EXPECT_EQ(image(r), Used(std::string(99, 'Q')));
  EXPECT_EQ(r.State(), SalespersonState::InUse);
  EXPECT_EQ(SalespersonRecord::Empty().State(), SalespersonState::Free);
  r.SetSalespersonStatus(254);
  EXPECT_EQ(r.State(), SalespersonState::Neither);
  EXPECT_EQ(image(r).substr(1), Used(std::string(99, 'Q')).substr(1));
}

// A number past the end grows the file by the free records up to it and the new one: a failed
// write, a full disk or a kill anywhere leaves the file as it was or with all of them.
TEST(SalespersonFile, GrowingIsWholeOrNotAtAll) {
  Reproll t;
  t.WriteFile(Used("ANN"));
  FaultReport report = RunFaultTests(t.inst, [](const Installation& inst) {
    RecordFile file = OpenSalespersonFile(inst.dir);
    WriteSalesperson(inst.dir, file, 4, SalespersonRecord::InUse("BOB"));
  });
  EXPECT_GT(report.changes, 5);
  EXPECT_EQ(t.FileBytes(), Used("ANN") + Free() + Free() + Used("BOB"));
}

TEST(ReprollMenu, LayoutAndEnd) {
  Reproll t;
  t.Run("4");
  EXPECT_EQ(t.Row(1), "                   SALES PERSON DATA ENTRY MENU");
  EXPECT_EQ(t.Row(2), "");
  EXPECT_EQ(t.Row(3), "CODE      FUNCTION");
  EXPECT_EQ(t.Row(4), "1-      ADD A SALESMAN");
  EXPECT_EQ(t.Row(5), "2-      MODIFY A SALESMAN");
  EXPECT_EQ(t.Row(6), "3-      DELETE A SALESMAN");
  EXPECT_EQ(t.Row(7), "4-      END PROGRAM");
  EXPECT_EQ(t.Row(8), "");
  EXPECT_EQ(t.Row(9), "SELECT A NUMBER 1 TO 4");
}

TEST(ReprollMenu, EveryChoiceReopensTheFileCreatingItEmpty) {
  Reproll t;
  // Unknown keys redraw the menu; the end itself already creates the missing file.
  t.Run("x{F1}{ENTER}4");
  EXPECT_EQ(t.FileBytes(), "");
}

TEST(ReprollMenu, EachChoiceSeesTheFileAsItIsOnDisk) {
  Reproll t;
  t.WriteFile(Used("ANN"));
  // The file is replaced while the menu waits for the second choice.
  int choices = 0;
  t.backend.on_key = [&](const KeyEvent& e) {
    if (e.key == "2" && ++choices == 2) t.WriteFile(Used("BEA"));
  };
  t.Run("21{ENTER}Y{ENTER}21{ENTER}Y{ENTER}4");
  EXPECT_TRUE(t.Showed(8, 1, "ANN ", kModifyTitle));
  EXPECT_TRUE(t.Showed(8, 1, "BEA ", kModifyTitle));
}

TEST(ReprollAdd, ScreenAndRecord) {
  Reproll t;
  t.WriteFile(FreeFile(kSlots));
  t.backend.Type("7{ENTER}ANN SMITH{ENTER}N{ENTER}");
  AddSalesperson(t.con, t.inst);
  EXPECT_EQ(t.Row(5), kAddTitle);
  EXPECT_EQ(t.Row(7), "ENTER SALESMAN NUMBER (1 TO  12 ):  7");
  EXPECT_EQ(t.Row(8), "ENTER SALESMAN NAME  ANN SMITH");
  EXPECT_EQ(t.Row(9), "DO YOU WANT TO ENTER ANOTHER SALEMAN NUMBER ? N");
  EXPECT_EQ(t.FileBytes(), With(FreeFile(kSlots), 7, Used("ANN SMITH")));
}

TEST(ReprollAdd, OnAMissingFileGrowsItOnlyToThatRecord) {
  Reproll t;
  t.Run("13{ENTER}CARL{ENTER}N{ENTER}4");
  EXPECT_EQ(t.FileBytes(), FreeFile(2) + Used("CARL"));
  // A lower number fills its free place; a higher one grows the file again.
  t.Run("11{ENTER}ANN{ENTER}Y{ENTER}5{ENTER}EVE{ENTER}N{ENTER}4");
  EXPECT_EQ(t.FileBytes(), Used("ANN") + Free() + Used("CARL") + Free() + Used("EVE"));
}

TEST(ReprollAdd, EmptyNameWritesNothing) {
  Reproll t;
  t.Run("13{ENTER}{ENTER}4");
  EXPECT_EQ(t.FileBytes(), "");
  t.WriteFile(FreeFile(kSlots));
  t.Run("13{ENTER}{ENTER}4");
  EXPECT_EQ(t.FileBytes(), FreeFile(kSlots));
}

TEST(ReprollAdd, LongNameIsCutTo99) {
  Reproll t;
  t.WriteFile(FreeFile(kSlots));
  std::string name;
  for (int i = 0; i < 120; ++i) name += static_cast<char>('A' + i % 26);
  t.Run("11{ENTER}" + name + "{ENTER}N{ENTER}4");
  EXPECT_EQ(t.FileBytes(), With(FreeFile(kSlots), 1, Used(name.substr(0, 99))));
}

TEST(ReprollAdd, NumberInUseIsRefusedAndAnotherCanBeTried) {
  Reproll t;
  t.WriteFile(With(FreeFile(kSlots), 3, Used("ANN")));
  t.backend.Type("3{ENTER}Y{ENTER}4{ENTER}BOB{ENTER}N{ENTER}");
  AddSalesperson(t.con, t.inst);
  EXPECT_TRUE(t.Showed(8, 1, "SALESMAN RECORD ALREADY EXISTS", kAddTitle));
  EXPECT_TRUE(t.Showed(10, 1, "DO YOU WANT TO ENTER ANOTHER SALEMAN NUMBER? Y OR N ? ", kAddTitle));
  EXPECT_EQ(t.FileBytes(), With(With(FreeFile(kSlots), 3, Used("ANN")), 4, Used("BOB")));

  // Any answer but Y returns to the menu.
  t.Run("13{ENTER}n{ENTER}4");
  EXPECT_EQ(t.FileBytes(), With(With(FreeFile(kSlots), 3, Used("ANN")), 4, Used("BOB")));
}

TEST(ReprollAdd, AnotherNumberAfterAnAddStartsOnAClearScreen) {
  Reproll t;
  t.WriteFile(FreeFile(kSlots));
  t.backend.Type("1{ENTER}ANN{ENTER}y{ENTER}2{ENTER}BOB{ENTER}N{ENTER}");
  AddSalesperson(t.con, t.inst);
  EXPECT_EQ(t.Row(8), "ENTER SALESMAN NAME  BOB");
  EXPECT_EQ(t.Row(10), "");
  EXPECT_EQ(t.FileBytes(), Used("ANN") + Used("BOB") + FreeFile(kSlots - 2));
}

TEST(ReprollNumberEntry, HalvesRoundToTheEvenNumber) {
  struct Case {
    const char* typed;
    int record;
  } cases[] = {{"2.5", 2}, {"3.5", 4}, {"1", 1}, {"1.4", 1}, {"11.6", 12}, {" 12 ", 12}};
  for (const Case& c : cases) {
    Reproll t;
    t.WriteFile(FreeFile(kSlots));
    t.backend.Type(std::string(c.typed) + "{ENTER}X{ENTER}N{ENTER}");
    AddSalesperson(t.con, t.inst);
    EXPECT_EQ(t.FileBytes(), With(FreeFile(kSlots), c.record, Used("X"))) << c.typed;
  }
}

// An out-of-range number is refused on every screen, which then asks again as itself: the
// valid number typed next is added, renamed or deleted.
TEST(ReprollNumberEntry, OutOfRangeIsRefusedAndTheSameScreenAsksAgain) {
  struct Screen {
    std::string choice;
    const std::string& title;
    std::string before;
    std::string then;  // after the valid number 2
    std::string after;
  } screens[] = {
      {"1", kAddTitle, Used("ANN") + Free(), "BOB{ENTER}N{ENTER}", Used("ANN") + Used("BOB")},
      {"2", kModifyTitle, Used("ANN") + Used("BEA"), "N{ENTER}BOB{ENTER}Y{ENTER}",
       Used("ANN") + Used("BOB")},
      {"3", kDeleteTitle, Used("ANN") + Used("BEA"), "Y{ENTER}", Used("ANN") + Free()},
  };
  const char* refused[] = {"0", "-1", "13", "0.5", "12.5", ""};
  for (const auto& s : screens) {
    for (const char* bad : refused) {
      Reproll t;
      t.WriteFile(s.before);
      t.Run(s.choice + bad + "{ENTER}2{ENTER}" + s.then + "4");
      std::string what = "choice " + s.choice + ", number '" + bad + "'";
      EXPECT_TRUE(t.Showed(8, 1, kInvalid, s.title)) << what;
      EXPECT_EQ(t.FileBytes(), s.after) << what;
    }
  }
}

TEST(ReprollNumberEntry, RefusalScreens) {
  {  // Add asks again in place: the message and the typed number are blanked, nothing cleared.
    Reproll t;
    t.WriteFile(FreeFile(kSlots));
    t.backend.Type("13{ENTER}");
    ASSERT_THROW(AddSalesperson(t.con, t.inst), ScriptExhausted);
    EXPECT_EQ(t.Row(5), kAddTitle);
    EXPECT_EQ(t.Row(7), "ENTER SALESMAN NUMBER (1 TO  12 ):");
    EXPECT_EQ(t.Row(8), "");
    EXPECT_EQ(t.con.screen().CursorRow(), 7);
    EXPECT_EQ(t.con.screen().CursorCol(), 37);
  }
  {  // Modify and delete start their screen again on a cleared screen.
    Reproll t;
    t.WriteFile(FreeFile(kSlots));
    t.backend.Type("ABC{ENTER}0{ENTER}");
    ASSERT_THROW(DeleteSalesperson(t.con, t.inst), ScriptExhausted);
    EXPECT_TRUE(t.Showed(8, 1, "Redo from start", kDeleteTitle));
    EXPECT_TRUE(t.Showed(8, 1, kInvalid, kDeleteTitle));
    EXPECT_EQ(t.Row(5), kDeleteTitle);
    EXPECT_EQ(t.Row(7), "ENTER SALESMAN NUMBER (1 TO  12 ):");
    for (int row = 8; row <= 25; ++row) EXPECT_EQ(t.Row(row), "") << "row " << row;
  }
}

TEST(ReprollNumberEntry, NotANumberIsAskedAgain) {
  Reproll t;
  t.WriteFile(FreeFile(kSlots));
  t.backend.Type("TWO{ENTER}2{ENTER}BOB{ENTER}N{ENTER}");
  AddSalesperson(t.con, t.inst);
  EXPECT_TRUE(t.Showed(8, 1, "Redo from start", kAddTitle));
  // The number is typed again where it was asked, not at column 1 of the row below the notice.
  EXPECT_TRUE(t.Showed(7, 37, "2", kAddTitle));
  EXPECT_FALSE(t.Showed(9, 1, "2", kAddTitle));
  EXPECT_EQ(t.FileBytes(), With(FreeFile(kSlots), 2, Used("BOB")));
}

TEST(ReprollModify, ShowsTheWholeStoredName) {
  Reproll t;
  std::string name(99, 'N');
  name[98] = 'Z';
  t.WriteFile(Used(name));
  t.backend.Type("1{ENTER}Y{ENTER}");
  ModifySalesperson(t.con, t.inst);
  EXPECT_EQ(t.Row(8), name.substr(0, 80));
  EXPECT_EQ(t.Row(9), "IS THIS NAME CORRECT? Y OR N? Y");
}

TEST(ReprollModify, Answers) {
  struct Case {
    std::string keys;  // after the number 1
    std::string stored;
  } cases[] = {
      {"Y{ENTER}", "ANN"},
      {"{ENTER}", "ANN"},
      {"N{ENTER}BOB{ENTER}Y{ENTER}", "BOB"},
      {"N{ENTER}BOB{ENTER}n{ENTER}CAROL{ENTER}Y{ENTER}", "CAROL"},
      {"N{ENTER}BOB{ENTER}N{ENTER}{ENTER}Y{ENTER}", "ANN"},  // the last name typed is empty
      {"N{ENTER}" + std::string(120, 'W') + "{ENTER}OK{ENTER}", std::string(99, 'W')},
  };
  for (const Case& c : cases) {
    Reproll t;
    t.WriteFile(Used("ANN") + Free());
    t.backend.Type("1{ENTER}" + c.keys);
    ModifySalesperson(t.con, t.inst);
    EXPECT_EQ(t.FileBytes(), Used(c.stored) + Free()) << c.keys;
    EXPECT_FALSE(t.backend.KeysLeft()) << c.keys;
  }
}

TEST(ReprollModify, ConfirmingAtOnceKeepsTheNameAfterAnEarlierModify) {
  Reproll t;
  t.WriteFile(Used("ANN") + Used("BEA"));
  t.Run("21{ENTER}N{ENTER}BOB{ENTER}Y{ENTER}22{ENTER}Y{ENTER}4");
  EXPECT_EQ(t.FileBytes(), Used("BOB") + Used("BEA"));
}

TEST(ReprollModifyAndDelete, FreeNumbersDoNotExist) {
  struct Case {
    const char* choice;
    const std::string& title;
  } cases[] = {{"2", kModifyTitle}, {"3", kDeleteTitle}};
  for (const Case& c : cases) {
    for (const char* number : {"2", "9"}) {  // a free record, and one past the file's end
      Reproll t;
      t.WriteFile(Used("ANN") + Free());
      t.Run(std::string(c.choice) + number + "{ENTER}4");
      EXPECT_TRUE(t.Showed(8, 1, "RECORD DOES NOT EXIST", c.title)) << c.choice << number;
      EXPECT_EQ(t.FileBytes(), Used("ANN") + Free()) << c.choice << number;
    }
  }
}

TEST(ReprollDelete, AnswersAndAddingTheNumberAgain) {
  Reproll t;
  t.WriteFile(Used("ANN") + Used("BEA"));
  t.Run("32{ENTER}N{ENTER}32{ENTER}{ENTER}4");
  EXPECT_EQ(t.FileBytes(), Used("ANN") + Used("BEA"));
  EXPECT_TRUE(t.Showed(8, 1, "BEA ", kDeleteTitle));
  EXPECT_TRUE(t.Showed(9, 1, "DO YOU WANT TO DELETE THIS RECORD? Y OR N? ", kDeleteTitle));

  t.Run("32{ENTER}y{ENTER}4");
  EXPECT_EQ(t.FileBytes(), Used("ANN") + Free());

  t.Run("12{ENTER}CARL{ENTER}N{ENTER}4");
  EXPECT_TRUE(t.Showed(8, 1, "ENTER SALESMAN NAME", kAddTitle));
  EXPECT_EQ(t.FileBytes(), Used("ANN") + Used("CARL"));
}

TEST(ReprollStatus, NeitherUsedNorFreeIsLeftAlone) {
  std::string odd = Used("ODD");
  odd[0] = '\x07';
  for (const char* keys : {"11{ENTER}4", "21{ENTER}4", "31{ENTER}4"}) {
    Reproll t;
    t.WriteFile(odd);
    t.Run(keys);
    EXPECT_EQ(t.FileBytes(), odd) << keys;
  }
}

}  // namespace
}  // namespace shelfward
