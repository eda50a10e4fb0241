/*
 * Drives keepbook with scripted keys on a simulated clock, then checks the screen, the files and
 * the time that passed. The Keepbook fixture writes an empty installation into a temporary folder
 * for each test, and Run turns the exception that ends RunKeepbook into a result. A script that
 * runs dry throws ScriptExhausted, which is how a test gets out of a program that waits for a key.
 * Tests that run the program in a loop build a new backend and console for each pass, so keys,
 * screen and clock start afresh. YearQuestion extends the fixture with last year's SALES.INI.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/script_backend.h"
#include "forms/test_kit.h"
#include "ledger/settings.h"
#include "salesperson/salesperson_record.h"
#include "shell/menus.h"
#include "shell/shell_test_files.h"
#include "shell/startup.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF bytes, which the tests compare exactly. A file that can't be opened
// reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. Binary mode writes "\r\n" as given on every platform, and the stream
// closes on return, so the program finds the full text.
void WriteAll(const fs::path& p, std::string_view s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

// A fresh installation in a temporary folder, a script back end at 21 December 2026 10:00.
class Keepbook : public ::testing::Test {
 protected:
  // The year given here is the year of the backend's clock, so the program doesn't ask for a new
  // year file unless a test changes that.
  void SetUp() override { testing::WriteEmptyInstallation(inst_.dir, inst_.caps, "2026"); }

  // Runs keepbook on the keys until it ends or waits on an empty script.
  // Returns how it ended.
  enum class End { Exit, Waiting, Returned };
  // Only the end of the program and the end of the script are caught. Other exceptions, such as
  // FileNotFound, pass through to the test, which can expect them around Run itself.
  End Run(std::string_view keys) {
    backend_.Type(keys);
    try {
      RunKeepbook(con_, inst_);
      return End::Returned;
    } catch (const ProgramEnd&) {
      return End::Exit;
    } catch (const ScriptExhausted&) {
      return End::Waiting;
    }
  }
  std::string Row(int row) { return con_.screen().RowText(row); }
  std::string At(int row, int col, int width) { return con_.screen().Text(row, col, width); }
  fs::path File(std::string_view name) { return root_ / std::string(name); }

  // The order of these members matters: they are initialised as declared, root_ and inst_ from
  // installation_, and con_ from backend_.
  testing::TestInstallation installation_{testing::SmallCapacities(), "keepbook"};
  fs::path root_ = installation_.folder.path();
  Installation& inst_ = installation_.inst;
  ScriptBackend backend_{"", DateTime{2026, 12, 21, 10, 0, 0}};
  Console con_{backend_};
};

// The hour 12 still takes the two-digit AM branch. For 13:05:09 the hour part is 13 - 12 = 1 in
// number form, " 1", which gives " 1:05:09 PM" with its leading blank.
TEST(MenuClock, HourPartFollowsTheTwelveHourRules) {
  struct Case {
    int h, m, s;
    const char* text;
  } cases[] = {
      {12, 30, 0, "12:30:00 AM"}, {0, 30, 0, "00:30:00 AM"},    {13, 5, 9, " 1:05:09 PM"},
      {9, 5, 9, "09:05:09 AM"},   {23, 59, 59, " 11:59:59 PM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MenuClockTime(DateTime{2026, 1, 1, c.h, c.m, c.s}), c.text) << c.text;
}

TEST_F(Keepbook, OpeningPageDrawsTheTitleBox) {
  backend_.Type("x");
  OpeningPage(con_, inst_);
  EXPECT_EQ(con_.ReadKey(), "x") << "the key that cut the pause short stays unread";
  const Screen& s = con_.screen();
  // The box is 44 columns wide from column 20, so its right edge is column 20 + 44 - 1 = 63 and
  // its inside is the 42 columns from 21 to 62.
  EXPECT_EQ(At(6, 20, 44), std::string(44, '\x0f'));
  EXPECT_EQ(At(20, 20, 44), std::string(44, '\x0f'));
  for (int row = 7; row <= 19; ++row) {
    EXPECT_EQ(s.At(row, 20).ch, 0x0f);
    EXPECT_EQ(s.At(row, 63).ch, 0x0f);
    EXPECT_EQ(s.At(row, 63).fg, 1);
    EXPECT_EQ(s.At(row, 63).bg, 0);
    EXPECT_EQ(s.At(row, 30).fg, 7);
  }
  // The empty inside of the box is filled with NUL characters, not blanks, so a comparison with
  // spaces would fail here.
  EXPECT_EQ(At(7, 21, 42), std::string(42, '\0'));
  EXPECT_EQ(At(8, 21, 42), "                SHELFWARD                 ");
  EXPECT_EQ(At(10, 21, 42), "         Inventory Control Program        ");
  // Row 22 is where the request for the data disks would start; it stays blank because
  // OPENPAGE.INI says the data is present.
  EXPECT_EQ(At(22, 17, 10), std::string(10, ' '));
}

TEST_F(Keepbook, OpeningPageAsksForDisksUnlessPresentExactly) {
  // The right word in lower case: the match is exact, so the page asks for the disks.
  WriteAll(File("OPENPAGE.INI"), "present\r\n");
  backend_.Type("x");
  OpeningPage(con_, inst_);
  EXPECT_EQ(con_.ReadKey(), "") << "the key is taken by the wait";
  EXPECT_EQ(At(22, 17, 46), " REMOVE SYSTEM DISK AND PLACE DATA DISK #1 IN ");
  EXPECT_EQ(At(23, 17, 47), " <A> DRIVE AND PLACE DATA DISK #2 IN <B> DRIVE ");
  EXPECT_EQ(At(24, 29, 26), "PRESS ANY KEY TO CONTINUE ");
}

TEST_F(Keepbook, StartsIntoTheMainMenuWithItsClock) {
  EXPECT_EQ(Run("{WAIT 12}"), End::Waiting);
  auto lines = inst_.dir.ReadLines("MAINMENU.DAT");
  EXPECT_EQ(At(13, 3, 26), "ENTER A NUMBER 1 THROUGH 5");
  EXPECT_EQ(At(19, 1, 10), "12-21-2026");
  EXPECT_EQ(At(19, 30, 5), "10:05") << "the clock kept running while the menu waited";
  // Black on light grey, the menu colours, in the first cell of the screen.
  EXPECT_EQ(con_.screen().At(1, 1).bg, 7);
  EXPECT_EQ(con_.screen().At(1, 1).fg, 0);
}

TEST_F(Keepbook, KeyCuttingTheOpeningPauseIsTheFirstMenuKey) {
  // The 5 comes after one second and ends the title page without being read, so the main menu
  // takes it as its first key and exits.
  EXPECT_EQ(Run("{WAIT 1}5"), End::Exit);
  EXPECT_EQ(backend_.Clock() - ToLocalMillis({2026, 12, 21, 10, 0, 0}), 6000)
      << "one second of title page, five of farewell";
}

TEST_F(Keepbook, FarewellShowsAloneThenTheProgramEnds) {
  Run("5");
  EXPECT_EQ(Row(11).find("Thank you for using SHELFWARD"), std::string::npos)
      << "the screen is cleared at the end";
  // Showed also finds text that has since been cleared, while Row reads only the screen as it
  // stands at the end.
  EXPECT_TRUE(backend_.Showed(11, 22, "Thank you for using SHELFWARD"));
}

TEST_F(Keepbook, KeysInNoRowAreIgnoredAndTrappedOnesSwallowed) {
  // The 6 and the a reach the menu loop and match no row, so only the prompt is written again. No
  // shell run shows that none of the keys was taken for Escape.
  Run("{WAIT 11}6a{F1}{UP}{CTRL+C}{CTRL+ALT+DEL}");
  EXPECT_EQ(At(13, 3, 26), "ENTER A NUMBER 1 THROUGH 5");
  EXPECT_EQ(backend_.ShellRuns(), 0);
}

TEST_F(Keepbook, EscapeRunsTheShellAndRedrawsTheMenu) {
  Run("{WAIT 11}{ESC}");
  EXPECT_EQ(backend_.ShellRuns(), 1);
  EXPECT_EQ(At(13, 3, 26), "ENTER A NUMBER 1 THROUGH 5");
  // The shell screen is light grey on black; a background of 7 shows that the menu colours were
  // set again afterwards.
  EXPECT_EQ(con_.screen().At(1, 1).bg, 7);
}

TEST_F(Keepbook, EachSubMenuIsDrawnFromItsFileAndReturns) {
  struct Case {
    const char* keys;
    const char* file;
    int indent, lines, date_row, date_col;
  } cases[] = {
      {"1", "CUSTMENU.DAT", 10, 15, 22, 17},
      {"2", "STOKMENU.DAT", 8, 12, 20, 18},
      {"4", "SALEMENU.DAT", 5, 12, 20, 17},
  };
  // All three sub-menus start at row 5, so line i of the file is expected on row 5 + i. The
  // customer menu's 15 lines fill rows 5 to 19, above its clock on row 22.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScriptBackend backend(std::string("{WAIT 11}") + c.keys);
    Console con(backend);
    try {
      RunKeepbook(con, inst_);
    } catch (const ScriptExhausted&) {
    }
    auto lines = inst_.dir.ReadLines(c.file);
    // Both sides are trimmed on the right, so the blanks that fill up a screen row don't count as
    // a difference.
    for (int i = 0; i < c.lines; ++i)
      EXPECT_EQ(TrimRight(con.screen().RowText(5 + i)),
                TrimRight(std::string(static_cast<std::size_t>(c.indent), ' ') + lines[i]));
    EXPECT_EQ(con.screen().Text(c.date_row, c.date_col, 10), "12-21-2026");
  }
  // The 1 opens the customer menu and the 9 is its return key, which brings the main menu's prompt
  // back.
  EXPECT_EQ(Run("{WAIT 11}19"), End::Waiting);
  EXPECT_EQ(At(13, 3, 26), "ENTER A NUMBER 1 THROUGH 5");
}

TEST_F(Keepbook, SalesMenuKeysOneToSixRunTheReportsAndSearches) {
  struct Case {
    const char* keys;
    int row, col;
    const char* shown;
  } cases[] = {
      {"1today{ENTER}n{ENTER}x", 2, 11, "DAILY SALES FOR  12-21-2026"},
      {"2jan{ENTER}2026{ENTER}x{ENTER}n{ENTER}", 1, 21, "DAILY SALES FOR  jan"},
      {"32026{ENTER}{ENTER}{ENTER}", 1, 23, "MONTHLY SALES FOR 2026"},
      {"4{ENTER}{ENTER}", 1, 28, "SALES INVOICES BY NUMBER"},
      {"512/21/2026{ENTER}{ENTER}", 1, 28, "SALES INVOICES FOR 12/21/2026"},
      {"6SMITH{ENTER}AL{ENTER}n{ENTER}", 4, 1, "NAME NOT FOUND"},
  };
  // The 4 opens the sales menu; the first character of each case then picks the report and the
  // rest answers its questions. The heading is looked for among all that was shown, since the menu
  // has replaced it by the end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ScriptBackend backend(std::string("{WAIT 11}4") + c.keys);
    Console con(backend);
    EXPECT_THROW(RunKeepbook(con, inst_), ScriptExhausted);
    EXPECT_TRUE(backend.Showed(c.row, c.col, c.shown));
    EXPECT_EQ(TrimRight(con.screen().RowText(5)),
              TrimRight("     " + inst_.dir.ReadLines("SALEMENU.DAT")[0]))
        << "back in the sales-report menu";
  }
}

TEST_F(Keepbook, AMainMenuItemWithACommaIsTwoItems) {
  auto lines = inst_.dir.ReadLines("MAINMENU.DAT");
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Index 19 is the first line after the 19 whole lines, so the new line becomes the first of
    // the items. Its comma splits it over rows 2 and 3, and the items after it move down.
    if (i == 19) text += "FIRST,SECOND\r\n";
    text += lines[i] + "\r\n";
  }
  WriteAll(File("MAINMENU.DAT"), text);
  Run("{WAIT 11}");
  EXPECT_EQ(At(2, 3, 6), "FIRST ");
  EXPECT_EQ(At(3, 3, 7), "SECOND ");
}

TEST_F(Keepbook, AMissingFileGivesTheThreeFatalLines) {
  for (const char* name : {"TAX.INI", "SALES.INI", "OPENPAGE.INI", "MAINMENU.DAT"}) {
    SCOPED_TRACE(name);
    // The folder is built anew on each pass, so that only the file named in this pass is missing.
    fs::remove_all(root_);
    fs::create_directories(root_);
    testing::WriteEmptyInstallation(inst_.dir, inst_.caps, "2026");
    fs::remove(File(name));
    ScriptBackend backend("{WAIT 11}");
    Console con(backend);
    LocalMillis start = backend.Clock();
    EXPECT_THROW(RunKeepbook(con, inst_), FileNotFound) << "the frame ends the program";
    EXPECT_EQ(con.screen().Text(5, 1, 28), "Fatal error - file not found");
    EXPECT_EQ(con.screen().Text(6, 1, 53), "Run SETUP program again to properly install SHELFWARD");
    EXPECT_EQ(con.screen().Text(7, 1, 29), "Returning to dos prompt......");
    // A lower bound only, because time spent on the title page may come on top of the five seconds
    // of the fatal lines.
    EXPECT_GE(backend.Clock() - start, 5000);
  }
}

TEST_F(Keepbook, TheKeyThatCutTheTitlePageDoesNotCutTheFatalLines) {
  fs::remove(File("TAX.INI"));
  // The x ends the title page at once and stays unread. Exactly 5000 ms then means that the title
  // page took no time and that the waiting key didn't shorten the fatal message.
  backend_.Type("x");
  LocalMillis start = backend_.Clock();
  EXPECT_THROW(RunKeepbook(con_, inst_), FileNotFound);
  EXPECT_EQ(backend_.Clock() - start, 5000);
  EXPECT_EQ(At(5, 1, 28), "Fatal error - file not found");
}

TEST_F(Keepbook, AMenuFileWithTooFewLinesEndsTheProgram) {
  // Two lines where the customer menu reads 15: MenuLines throws before any of them is shown.
  WriteAll(File("CUSTMENU.DAT"), "ONLY\r\nTWO LINES\r\n");
  backend_.Type("{WAIT 11}1");
  EXPECT_THROW(RunKeepbook(con_, inst_), InputPastEnd);
}

TEST_F(Keepbook, ATaxFileWithoutARateStopsTheProgram) {
  // An empty file, an empty line and lines of blanks: none holds an item that could be read as a
  // rate.
  for (const char* text : {"", "\r\n", "   \r\n\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    WriteAll(File("TAX.INI"), text);
    ScriptBackend backend("{WAIT 11}");
    Console con(backend);
    EXPECT_THROW(RunKeepbook(con, inst_), InputPastEnd) << "no menu on a tax rate of 0";
  }
}

TEST_F(Keepbook, ATaxRateAfterBlankLinesIsTheRate) {
  // Leading empty or blank lines are skipped, and in the last text the item ends at the comma, so
  // the 9 plays no part.
  for (const char* text : {" .075\r\n", "\r\n\r\n .075\r\n", "   \r\n .075, 9\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    WriteAll(File("TAX.INI"), text);
    EXPECT_EQ(ReadTaxRate(inst_.dir), 0.075f);
  }
}

TEST_F(Keepbook, StockMenuNeedsTheStockFile) {
  fs::remove(File("STOCK.DAT"));
  // StockMenu opens STOCK.DAT before it draws anything, so the missing file shows as soon as the 2
  // is pressed.
  EXPECT_THROW(Run("{WAIT 11}2"), FileNotFound);
  EXPECT_EQ(At(5, 1, 28), "Fatal error - file not found");
}

class YearQuestion : public Keepbook {
 protected:
  void SetUp() override {
    // The base class goes first: it writes the installation that the next two steps turn into one
    // left over from 2025.
    Keepbook::SetUp();
    WriteAll(File("SALES.INI"), "2025\r\n");
    fs::remove(File("Y2026.DAT"));
  }
};

TEST_F(YearQuestion, LowerCaseYCreatesTheFileAndRewritesSalesIni) {
  Run("{WAIT 11}y{ENTER}");
  EXPECT_TRUE(backend_.Showed(10, 15, "A DAILY SALES RECORD FOR THE CURRENT YEAR IS NOT"));
  EXPECT_TRUE(backend_.Showed(12, 1, "DO YOU WANT TO CREATE ONE NOW? Y OR N ? y"));
  // 366 records of 25 bytes, 9150 in all: the file has room for a leap year's days although 2026
  // has 365.
  EXPECT_EQ(fs::file_size(File("Y2026.DAT")), 366u * 25u);
  EXPECT_EQ(ReadAll(File("SALES.INI")), "2026\r\n");
  EXPECT_EQ(At(13, 3, 26), "ENTER A NUMBER 1 THROUGH 5");
}

TEST_F(YearQuestion, AnyOtherAnswerCreatesNothing) {
  // Only a single Y or y counts as yes; even YES is a refusal. The folder needs no rebuilding
  // between passes, since a refusal leaves both files as they were.
  for (const char* answer : {"N{ENTER}", "{ENTER}", "YES{ENTER}"}) {
    SCOPED_TRACE(answer);
    ScriptBackend backend(std::string("{WAIT 11}") + answer);
    Console con(backend);
    try {
      RunKeepbook(con, inst_);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_FALSE(fs::exists(File("Y2026.DAT")));
    EXPECT_EQ(ReadAll(File("SALES.INI")), "2025\r\n");
    EXPECT_EQ(con.screen().Text(13, 3, 26), "ENTER A NUMBER 1 THROUGH 5");
  }
}

TEST_F(YearQuestion, AnExistingYearFileIsKept) {
  // A file of the full size with a filler no new file would hold, so that writing it again would
  // show. SALES.INI must still move on to 2026.
  std::string days(366 * 25, 'd');
  WriteAll(File("Y2026.DAT"), days);
  Run("{WAIT 11}Y{ENTER}");
  EXPECT_EQ(ReadAll(File("Y2026.DAT")), days);
  EXPECT_EQ(ReadAll(File("SALES.INI")), "2026\r\n");
}

TEST_F(YearQuestion, ATwoDigitYearIsAnotherYear) {
  WriteAll(File("SALES.INI"), "26\r\n");
  Run("{WAIT 11}");
  // No answer is typed, so the question is still on the screen when the script ends. The years are
  // compared as written: "26" doesn't stand for 2026.
  EXPECT_EQ(At(10, 15, 20), "A DAILY SALES RECORD");
}

TEST_F(Keepbook, CustomerMenuAddsACustomerAndListsItByName) {
  // The first 1 opens the customer menu and the second chooses to add; the remaining keys go to
  // the entry screen.
  const std::string add =
      "1"
      "1"
      "1"
      "2125551234{ENTER}"
      "JOHN{ENTER}SMITH{ENTER}1 MAIN ST{ENTER}SPRINGFIELD{ENTER}IL{ENTER}62701{ENTER}"
      "{ENTER}{ENTER}";
  // Complete records on the monitor, all eight bounds left at their defaults.
  std::string list_by_name =
      "5"
      "1"
      "{ENTER}";
  for (int i = 0; i < 8; ++i) list_by_name += "{ENTER}";
  // The add ends back in the customer menu, so the list keys start with that menu's own 5 and not
  // with a main menu key.
  EXPECT_EQ(Run("{WAIT 11}" + add + list_by_name), End::Waiting);
  EXPECT_TRUE(backend_.Showed(1, 20, "CUSTOMER SELECTION TYPE MENU"));
  EXPECT_TRUE(backend_.Showed(3, 1, "JOHN SMITH"));
  EXPECT_EQ(At(22, 1, 42), "NO MORE RECORDS - PRESS RETURN TO CONTINUE");
}

// Every screen that prints, its printer not ready once: the message, then T prints the whole
// printout once (one opening of the printer), or S skips it; either way the screen goes on with
// the keys that follow (all of them taken, the program back waiting in a menu).
TEST_F(Keepbook, EveryPrintingScreenAsksTryAgainOrSkipWhenThePrinterIsNotReady) {
  const std::string bounds = "{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}";
  const std::string add_customer =
      "111"
      "2125551234{ENTER}"
      "JOHN{ENTER}SMITH{ENTER}1 MAIN ST{ENTER}SPRINGFIELD{ENTER}IL{ENTER}62701{ENTER}"
      "{ENTER}{ENTER}";
  struct Case {
    const char* screen;
    std::string to_print;  // from the main menu to the printout
    std::string after;     // from the printout back to a menu
    const char* first_line;
  } cases[] = {
      // clang-format off
      {"customer list", add_customer + "5" "1" "P{ENTER}" + bounds, "", "JOHN SMITH"},
      {"mailing labels", add_customer + "5" "2" "P{ENTER}" + bounds, "{ENTER}", "JOHN SMITH"},
      {"inventory list", "24" "1" "P{ENTER}", "", "STOCK LIST BY STOCK NUMBER"},
      {"reorder list", "25" "P{ENTER}", "", "REORDER LIST"},
      {"inventory summary", "26" "2" "P{ENTER}", "", "INVENTORY SUMMARY - ALL ITEMS"},
      {"monthly report", "42" "JANUARY{ENTER}2026{ENTER}x" "P{ENTER}", "{ENTER}",
       "DAILY SALES FOR  JANUARY"},
      {"yearly report", "43" "2026{ENTER}{ENTER}P{ENTER}", "{ENTER}", "MONTHLY SALES FOR"},
      // A cash sale without lines, its invoice printed; then the last sale's daily total.
      {"invoice", "3" "1{ENTER}{ENTER}{ENTER}{ENTER}" "N{ENTER}{ENTER}" "P{ENTER}", "{ENTER}",
       "INVOICE NO."},
      {"daily sales total",
       "3" "1{ENTER}{ENTER}{ENTER}{ENTER}" "N{ENTER}{ENTER}{ENTER}" "Y{ENTER}x" "Y{ENTER}", "",
       "DAILY SALES TOTAL"},
      // clang-format on
  };
  // Nine screens with two answers each make 18 runs. One answer is typed in lower case and one in
  // upper case.
  for (const Case& c : cases) {
    for (const char* answer : {"t", "S"}) {
      SCOPED_TRACE(std::string(c.screen) + ", answer " + answer);
      const bool printed = std::string(answer) == "t";
      // Each run gets its own installation, because the customers and invoices it adds would
      // otherwise still be there in the next one.
      testing::TestInstallation installation{testing::SmallCapacities(), "printing"};
      testing::WriteEmptyInstallation(installation.inst.dir, installation.inst.caps, "2026");
      // Puts one salesperson in record 1 of the empty installation. The record file is a temporary
      // that ends with this statement, before the program starts.
      installation.inst.dir.OpenRecords(kSalespersonFileName, SalespersonRecord::kLength)
          .Put(1, SalespersonRecord::InUse("PAT MORGAN"));
      ScriptBackend backend("{WAIT 11}" + c.to_print + "{WAIT 1}" + answer + c.after);
      // Refuses one printout only. After T the second attempt succeeds, giving one refusal and one
      // printout; after S there is one refusal and no printout.
      backend.PrinterNotReady(1);
      Console con(backend);
      EXPECT_THROW(RunKeepbook(con, installation.inst), ScriptExhausted);
      EXPECT_TRUE(backend.Showed(21, 1, "THE PRINTER IS NOT READY - NOTHING WAS PRINTED"));
      EXPECT_TRUE(backend.Showed(23, 1, "PRESS T TO TRY AGAIN OR S TO SKIP THIS PRINTOUT"));
      EXPECT_EQ(backend.RefusedPrintouts(), 1);
      EXPECT_EQ(backend.Printouts().size(), printed ? 1u : 0u);
      // The test for an empty list keeps a missing printout an ordinary failure of the count
      // above, instead of an access past the end here.
      if (printed && !backend.Printouts().empty()) {
        EXPECT_NE(backend.Printouts()[0].find(c.first_line), std::string::npos)
            << backend.Printouts()[0].substr(0, 300);
      }
      EXPECT_FALSE(backend.KeysLeft()) << "the screen went on with the keys after the printout";
    }
  }
}

TEST_F(Keepbook, CurrentYearAsksNothing) {
  // The script has no answer in it: reaching the prompt shows that nothing was asked on the way.
  Run("{WAIT 11}");
  EXPECT_EQ(At(13, 3, 26), "ENTER A NUMBER 1 THROUGH 5");
}

}  // namespace
}  // namespace shelfward
