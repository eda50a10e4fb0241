/*
 * Scripted keys drive the date, month and year rules and the three reports against year sales
 * files made for the test, and the resulting screen and printer output is compared with exact
 * text. A test first stores day totals by record number, then runs a report, then looks at the
 * rows. Run gives true when the report came back to its caller and false when the script ended
 * while it still waited for a key, so ASSERT_FALSE marks a question that is still open. Row reads
 * the screen as it stands at the end, while Showed also finds text that was later overwritten or
 * cleared.
 */
#include "reports/sales_reports.h"

#include <gtest/gtest.h>

#include "reports/report_test_files.h"

namespace shelfward {
namespace {

// ---------------------------------------------------------------------------------------------
// Rules

TEST(CheckDate, CalendarDates) {
  // The odd rows pin down how the text is cut up. "1/5/2026" fails because its first two
  // characters "1/" are no month, "01/1./2026" passes because "1." has the value 1, and ".5" is no
  // whole day. "12-21-2026" passes because the separators are not looked at. 1900 is divisible by
  // 100 but not by 400, so it has no 29 February.
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"02/29/2000", true},  {"02/29/1992", true},  {"02/29/1900", false}, {"02/29/1991", false},
      {"13/01/1991", false}, {"00/10/1991", false}, {"02/30/1991", false}, {"03/01/1991", true},
      {"02/28/1991", true},  {"04/31/2026", false}, {"04/30/2026", true},  {"12/31/2026", true},
      {"01/00/2026", false}, {"1/5/2026", false},   {"01/1./2026", true},  {"01/.5/2026", false},
      {"12-21-2026", true},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCalendarDate(c.text), c.valid) << c.text;
}

// The date passed in is already bad, so the first prompt comes before any key is typed. Each
// refused answer stays on its row and the next prompt goes one row down: three answers fill rows 6
// to 8, and an empty row 9 shows that nothing more was asked. The starting leap of -1 proves that
// CheckDate sets it.
TEST(CheckDate, AsksAgainUntilTheDateIsOnTheCalendar) {
  testing::ReportFiles files;
  testing::ReportRun run;
  std::string date = "13/01/1991";
  int leap = -1;
  ASSERT_TRUE(run.Run(
      [&](Console& con, const Installation&) {
        con.MoveCursor(6, 1);
        CheckDate(con, date, leap);
      },
      files.inst, "00/10/1991{ENTER}13/01/1991{ENTER}02/29/1992{ENTER}"));
  EXPECT_EQ(date, "02/29/1992");
  EXPECT_EQ(leap, 1);
  const std::string prompt = "INVALID DATE-ENTER AGAIN (IN THE FORM mm/dd/yyyy)? ";
  EXPECT_EQ(run.Row(6), prompt + "00/10/1991");
  EXPECT_EQ(run.Row(7), prompt + "13/01/1991");
  EXPECT_EQ(run.Row(8), prompt + "02/29/1992");
  EXPECT_EQ(run.Row(9), "");
}

// Several refused texts are four characters long, so length alone is not enough: "0999" is below
// 1000, "-999" and "1e03" would pass as numbers, and "../." would become part of a path in the
// file name.
TEST(SalesReports, YearTextIsExactlyFourDigits) {
  for (const char* ok : {"1991", "2026", "9999", "1000"}) EXPECT_TRUE(IsYearText(ok)) << ok;
  for (const char* bad : {"", "91", "999", "0999", "19911", "19a1", "../.", "-999", "1e03"})
    EXPECT_FALSE(IsYearText(bad)) << bad;
}

// Only the first three characters count, so "sept" is September, but a leading blank is not
// skipped: " JAN" is compared as " JA" and gives 0.
TEST(SalesReports, MonthAnswers) {
  struct Case {
    const char* answer;
    int month;
  } cases[] = {{"february", 2}, {"JANUARY", 1}, {"Dec", 12}, {"sept", 9},
               {"ja", 0},       {"", 0},        {"XYZ", 0},  {" JAN", 0}};
  for (const auto& c : cases) EXPECT_EQ(MonthOfAnswer(c.answer), c.month) << c.answer;
}

TEST(SalesReports, ARecordPastTheEndOfAShortFileReadsAsNoSales) {
  testing::ReportFiles files;
  // Ten records of 25 bytes make 250 bytes, so record 11 would start exactly at the end of the
  // file and record 366 lies far beyond it. Both edges must read as zero amounts instead of
  // failing.
  files.folder.Write("Y1991.DAT", std::string(25 * 10, '\0'));
  auto f = OpenYearToRead(files.inst.dir, "1991");
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadDay(*f, 11).DaySales(), 0);
  EXPECT_EQ(ReadDay(*f, 366).DayTotal(), 0);
  EXPECT_FALSE(OpenYearToRead(files.inst.dir, "1992"));
}

// ---------------------------------------------------------------------------------------------
// Daily report

class DailyReport : public ::testing::Test {
 protected:
  bool Run(std::string_view keys) { return run_.Run(DailySalesReport, files_.inst, keys); }
  std::string Row(int row) const { return run_.Row(row); }

  // The test framework builds a new fixture for each test, so year files and screen contents do
  // not carry over from one test to the next. Several runs inside one test do share the files.
  testing::ReportFiles files_;
  testing::ReportRun run_;
};

TEST_F(DailyReport, TodayInAnyCaseShowsTodaysTotals) {
  // 21 December is record 334 + 21 = 355. The day before gets other amounts, so a report that is
  // one record off shows 999 instead of 1234.50.
  files_.Day("2026", DayRecordNumber("12", 21, 0), 1234.5f, 61.73f);
  files_.Day("2026", DayRecordNumber("12", 20, 0), 999, 9);
  // The n answers the question about another date, and the final x is the single key for PRESS ANY
  // KEY, which needs no ENTER.
  ASSERT_TRUE(Run("ToDaY{ENTER}n{ENTER}x"));
  EXPECT_TRUE(run_.Showed(5, 1, "WHAT DATE DO YOU WANT TO SEE (IN THE FORM mm/dd/yyyy) ? ToDaY"));
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "          DAILY SALES FOR  12-21-2026");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "   TOTAL          TOTAL         GRAND");
  EXPECT_EQ(Row(5), "   SALES           TAX          TOTAL");
  EXPECT_EQ(Row(6), " $ 1234.50      $   61.73      $ 1296.23");
  EXPECT_EQ(Row(8), "DO YOU WANT TO SEE ANOTHER DATE? Y or N ? n");
  EXPECT_EQ(Row(10), "PRESS ANY KEY TO CONTINUE");
}

TEST_F(DailyReport, AnImpossibleDateIsAskedAgainAndTheNewDateIsShown) {
  // The neighbours of record 60 hold different amounts, so counting 1991 as a leap year, which
  // would read record 61, shows up in the totals.
  files_.Day("1991", 59, 1, 0);   // 28 February
  files_.Day("1991", 60, 50, 2);  // 1 March
  files_.Day("1991", 61, 7, 0);
  ASSERT_TRUE(Run("02/30/1991{ENTER}03/01/1991{ENTER}n{ENTER}x"));
  EXPECT_TRUE(run_.Showed(6, 1, "INVALID DATE-ENTER AGAIN (IN THE FORM mm/dd/yyyy)? 03/01/1991"));
  EXPECT_EQ(Row(2), "          DAILY SALES FOR  03/01/1991");
  EXPECT_EQ(Row(6), " $   50.00      $    2.00      $   52.00");
}

TEST_F(DailyReport, AnotherDateStartsOver) {
  // In 1992, 29 February is 31 + 29 = 60 and 1 March is 59 + 1 + 1 = 61. In an ordinary year
  // record 60 would be 1 March, so the two dates together check the leap shift.
  files_.Day("1992", 60, 10, 1);  // 29 February of a leap year
  files_.Day("1992", 61, 20, 2);
  ASSERT_TRUE(Run("02/29/1992{ENTER}y{ENTER}03/01/1992{ENTER}N{ENTER}x"));
  EXPECT_TRUE(run_.Showed(6, 1, " $   10.00      $    1.00      $   11.00"));
  EXPECT_EQ(Row(2), "          DAILY SALES FOR  03/01/1992");
  EXPECT_EQ(Row(6), " $   20.00      $    2.00      $   22.00");
}

// A year names a file: only four digits are taken, and a year without a sales file is a slip
// of the keyboard, asked again, not the end of the program.
// Where no year has a sales file (the year question at start-up answered N, no sale made yet),
// no date can be shown: after that notice an empty answer leads back to the menu.
TEST_F(DailyReport, AfterAYearWithoutFileReturnLeavesTheReport) {
  ASSERT_FALSE(Run("{ENTER}"));  // an empty answer alone is still a bad year
  // The date itself is valid, so it is the missing file that opens the way out, and only then does
  // the second, empty answer end the report.
  ASSERT_TRUE(Run("03/01/1995{ENTER}{ENTER}"));
  EXPECT_TRUE(
      run_.Showed(6, 1, "NO SALES RECORD FOR 1995-TRY AGAIN OR PRESS <RETURN> FOR THE MENU"));
}

TEST_F(DailyReport, AYearThatIsNotFourDigitsOrHasNoFileIsAskedAgain) {
  files_.Day("1991", 60, 50, 2);
  // The year is the last four characters: "1/91" from the first answer and "../x" from the second.
  // Both are refused before a file name is made from them; only 1995 gets as far as looking for a
  // file.
  ASSERT_FALSE(Run("03/01/91{ENTER}03/01/../x{ENTER}03/01/1995{ENTER}"));
  EXPECT_TRUE(run_.Showed(6, 1, "INVALID YEAR ENTERED-TRY AGAIN"));
  EXPECT_TRUE(run_.Showed(6, 1, "NO SALES RECORD FOR 1995-TRY AGAIN"));
  EXPECT_FALSE(files_.inst.dir.Exists("Y1995.DAT"));
  // After each notice the answer and the notice are blanked and the date is asked again; the
  // blanking scrolls nothing. A year without a file keeps its notice with the way back.
  EXPECT_EQ(Row(1), "DAILY SALES REPORT");
  EXPECT_EQ(Row(5), "WHAT DATE DO YOU WANT TO SEE (IN THE FORM mm/dd/yyyy) ?");
  EXPECT_EQ(Row(6), "NO SALES RECORD FOR 1995-TRY AGAIN OR PRESS <RETURN> FOR THE MENU");
  // The file appears only now, and the report is started again on the same console, so the rows it
  // leaves must replace the old notice on row 6.
  files_.Day("1995", 60, 3, 0);
  run_.backend->Type("03/01/1995{ENTER}n{ENTER}x");
  // This call does not go through Run, so running out of keys arrives here as an exception and has
  // to be turned into a test failure by hand.
  try {
    DailySalesReport(*run_.con, files_.inst);
  } catch (const ScriptExhausted&) {
    FAIL() << "still waiting";
  }
  EXPECT_EQ(Row(6), " $    3.00      $    0.00      $    3.00");
}

TEST_F(DailyReport, AYearRetypedIntoTheDateCheckIsCheckedToo) {
  files_.Day("1991", 60, 50, 2);
  // The second answer passes the calendar check, since 03 and 01 are a real day and the year is
  // not tested there. Its year text "1/91" must still be refused afterwards, or the retyped date
  // would slip past the four-digit rule.
  ASSERT_TRUE(Run("02/30/1991{ENTER}03/01/91{ENTER}03/01/1991{ENTER}n{ENTER}x"));
  EXPECT_TRUE(run_.Showed(6, 1, "INVALID YEAR ENTERED-TRY AGAIN"));
  EXPECT_EQ(Row(2), "          DAILY SALES FOR  03/01/1991");
}

// ---------------------------------------------------------------------------------------------
// Monthly report

class MonthlyReport : public DailyReport {
 protected:
  // This hides the Run of the base class rather than overriding it, so tests of this fixture start
  // the monthly report while still sharing Row, the files and the console.
  bool Run(std::string_view keys) { return run_.Run(MonthlySalesReport, files_.inst, keys); }
};

TEST_F(MonthlyReport, FebruaryOfALeapYearRunsToTheTwentyNinth) {
  // February 1992 covers records 32 to 60. The large amounts in records 31 and 61 lie just
  // outside, so a range one day too wide at either end spoils the total of 120.25.
  files_.Day("1992", 31, 1000, 1);  // 31 January: not February's
  files_.Day("1992", 32, 100, 5);
  files_.Day("1992", 60, 20.25f, 1.01f);
  files_.Day("1992", 61, 1000, 1);  // 1 March
  // The x passes PRESS ANY KEY, the bare ENTER declines the printer, and n ends the report.
  ASSERT_TRUE(Run("february{ENTER}1992{ENTER}x{ENTER}n{ENTER}"));
  EXPECT_TRUE(run_.Showed(1, 20, "M O N T H L Y   S A L E S   R E P O R T "));
  EXPECT_TRUE(run_.Showed(5, 1, "WHAT MONTH DO YOU WANT TO SEE? ? february"));
  EXPECT_TRUE(run_.Showed(6, 1, "WHAT YEAR DO YOU WANT TO SEE? (IN THE FORM yyyy)? 1992"));
  EXPECT_EQ(Row(1), "                    DAILY SALES FOR  february");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "                  TOTAL              TOTAL          GRAND");
  EXPECT_EQ(Row(4), "                  SALES               TAX           TOTAL");
  EXPECT_EQ(Row(5), "FEB 1          $  100.00         $    5.00       $  105.00");
  EXPECT_EQ(Row(6), "FEB 29         $   20.25         $    1.01       $   21.26");
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(Row(8), "MONTHLY");
  EXPECT_EQ(Row(9), "TOTAL          $  120.25         $    6.01       $  126.26");
  EXPECT_EQ(Row(11), "PRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(Row(12), "PRESS <P> TO SEND TO PRINTER?");
  EXPECT_EQ(Row(13), "DO YOU WANT TO SEE ANOTHER MONTH? Y OR N ? n");
  EXPECT_EQ(run_.backend->Printed(), "");
}

TEST_F(MonthlyReport, AJanuaryWithSalesOnTheFifthOnlyIsPrintedOnRequest) {
  files_.Day("2026", 5, 80, 4);
  ASSERT_TRUE(
      Run("JANUARY{ENTER}2026{ENTER}x"
          "p{ENTER}n{ENTER}"));
  EXPECT_EQ(Row(5), "JAN 5          $   80.00         $    4.00       $   84.00");
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(7), "MONTHLY");
  EXPECT_EQ(Row(8), "TOTAL          $   80.00         $    4.00       $   84.00");
  // The paper has its own headings, with columns placed differently from those on the screen,
  // while the day and total lines are the same. The form feed comes last so that the sheet is
  // ejected.
  const std::vector<std::string> printed = {
      "                    DAILY SALES FOR  JANUARY",
      "",
      "               TOTAL              TOTAL        GRAND",
      "               SALES               TAX         TOTAL",
      "JAN 5          $   80.00         $    4.00       $   84.00",
      "",
      "MONTHLY",
      "TOTAL          $   80.00         $    4.00       $   84.00",
      "\f",
  };
  EXPECT_EQ(run_.backend->PrinterLines(), printed);
}

TEST_F(MonthlyReport, AfterAYearWithoutFileReturnLeavesTheReport) {
  ASSERT_TRUE(Run("dec{ENTER}1995{ENTER}{ENTER}"));
  EXPECT_TRUE(
      run_.Showed(7, 1, "NO SALES RECORD FOR 1995-TRY AGAIN OR PRESS <RETURN> FOR THE MENU"));
}

TEST_F(MonthlyReport, ABadYearAMissingYearAndABadMonthAreAskedAgain) {
  files_.Day("2026", 335, 10, 1);  // 1 December
  // The month is judged only after a year with a file has been accepted, so "xyz" draws its
  // message below both year notices. Month and year are then both asked again, which is why 2026
  // is typed twice.
  ASSERT_TRUE(
      Run("xyz{ENTER}26{ENTER}1995{ENTER}2026{ENTER}"
          "dec{ENTER}2026{ENTER}x{ENTER}n{ENTER}"));
  EXPECT_TRUE(run_.Showed(7, 1, "INVALID YEAR-ENTER ALL FOUR NUMBERS"));
  EXPECT_TRUE(run_.Showed(9, 1, "NO SALES RECORD FOR 1995-TRY AGAIN"));
  EXPECT_TRUE(run_.Showed(12, 1, "INVALID MONTH-PLEASE ENTER AGAIN"));
  EXPECT_EQ(run_.backend->Bells(), 1);
  EXPECT_FALSE(files_.inst.dir.Exists("Y1995.DAT"));
  EXPECT_EQ(Row(1), "                    DAILY SALES FOR  dec");
  EXPECT_EQ(Row(5), "DEC 1          $   10.00         $    1.00       $   11.00");
}

// A month with sales every day pages below the headings, so no day scrolls away unseen.
TEST_F(MonthlyReport, AFullMonthPagesBelowItsHeadings) {
  // The 31 day lines plus the empty line, MONTHLY and TOTAL make 34 lines. Pages hold 16 lines in
  // rows 5 to 20, so they split as 16, 16 and 2, and the total falls on the third page.
  for (int day = 1; day <= 31; ++day) files_.Day("2026", day, 1, 0);
  const std::string prompt = "PRESS ANY KEY FOR THE NEXT PAGE, <ESC> TO STOP THE LIST";
  ASSERT_FALSE(Run("jan{ENTER}2026{ENTER}"));
  EXPECT_EQ(Row(3), "                  TOTAL              TOTAL          GRAND");
  EXPECT_EQ(Row(5).substr(0, 6), "JAN 1 ");
  EXPECT_EQ(Row(20).substr(0, 6), "JAN 16");
  EXPECT_EQ(Row(21), prompt);
  // The blank at the end of the script is the key that turns the page.
  ASSERT_FALSE(Run("jan{ENTER}2026{ENTER} "));
  EXPECT_EQ(Row(1), "                    DAILY SALES FOR  jan");
  EXPECT_EQ(Row(5).substr(0, 6), "JAN 17");
  EXPECT_EQ(Row(19).substr(0, 6), "JAN 31");
  EXPECT_EQ(Row(20), "");
  ASSERT_TRUE(Run("jan{ENTER}2026{ENTER}  x{ENTER}n{ENTER}"));
  EXPECT_EQ(Row(5), "MONTHLY");
  EXPECT_EQ(Row(6), "TOTAL          $   31.00         $    0.00       $   31.00");
  EXPECT_EQ(Row(8), "PRESS ANY KEY TO CONTINUE");
  // Escape stops the list; the questions follow under the headings.
  ASSERT_TRUE(Run("jan{ENTER}2026{ENTER}{ESC}x{ENTER}n{ENTER}"));
  EXPECT_EQ(Row(1), "                    DAILY SALES FOR  jan");
  EXPECT_EQ(Row(6), "PRESS ANY KEY TO CONTINUE");
}

TEST_F(MonthlyReport, AnotherMonthStartsOnAClearScreen) {
  files_.Day("2026", 1, 1, 0);
  files_.Day("2026", 32, 2, 0);
  // The capital Y starts a second round within the same call, so its rows must come out as if
  // January had never been shown.
  ASSERT_TRUE(Run("jan{ENTER}2026{ENTER}x{ENTER}Y{ENTER}feb{ENTER}2026{ENTER}x{ENTER}n{ENTER}"));
  EXPECT_EQ(Row(1), "                    DAILY SALES FOR  feb");
  EXPECT_EQ(Row(5), "FEB 1          $    2.00         $    0.00       $    2.00");
  EXPECT_EQ(Row(8), "TOTAL          $    2.00         $    0.00       $    2.00");
}

// ---------------------------------------------------------------------------------------------
// Yearly report

class YearlyReport : public DailyReport {
 protected:
  bool Run(std::string_view keys) { return run_.Run(YearlySalesReport, files_.inst, keys); }
};

TEST_F(YearlyReport, ALeapYearCountsThirtyFirstDecemberAndPrintsEachMonthOnItsOwn) {
  // Records 1 and 31 must add up to one January line: 100 + 50.50 = 150.50 in sales and 5 + 2 = 7
  // in tax. Record 366 counts for December because 1992 is a leap year.
  files_.Day("1992", 1, 100, 5);     // 1 January
  files_.Day("1992", 31, 50.5f, 2);  // 31 January
  files_.Day("1992", 60, 10, 1);     // 29 February
  files_.Day("1992", 366, 300, 15);  // 31 December
  ASSERT_TRUE(Run("1992{ENTER}{ENTER}P{ENTER}{ENTER}"));
  EXPECT_TRUE(run_.Showed(5, 1, "ENTER YEAR DESIRED( IN THE FORM yyyy)? 1992"));
  const std::vector<std::string> screen = {
      "                      MONTHLY SALES FOR 1992",
      "",
      "                 TOTAL              TOTAL          GRAND",
      "                 SALES               TAX           TOTAL",
      "JAN           $   150.50         $    7.00      $   157.50",
      "FEB           $    10.00         $    1.00      $    11.00",
      "DEC           $   300.00         $   15.00      $   315.00",
      "",
      "TOTAL         $   460.50         $   23.00      $   483.50",
      "PRESS ANY KEY TO CONTINUE?",
      "PRESS <P> FOR HARDCOPY? P",
      "PRESS RETURN TO CONTINUE?",
  };
  for (std::size_t i = 0; i < screen.size(); ++i)
    EXPECT_EQ(Row(static_cast<int>(i) + 1), screen[i]) << "row " << i + 1;
  // Paper and screen use different pictures, so the amounts sit in other columns here. The
  // printout starts with two empty lines, its title ends in a blank, and no form feed follows.
  const std::vector<std::string> printed = {
      "",
      "",
      "                      MONTHLY SALES FOR 1992 ",
      "",
      "                 TOTAL              TOTAL          GRAND",
      "                 SALES               TAX           TOTAL",
      "JAN            $  150.50         $    7.00       $  157.50",
      "FEB            $   10.00         $    1.00       $   11.00",
      "DEC            $  300.00         $   15.00       $  315.00",
      "",
      "TOTAL          $  460.50         $   23.00       $  483.50",
  };
  EXPECT_EQ(run_.backend->PrinterLines(), printed);
}

TEST_F(YearlyReport, AnOrdinaryYearEndsAtRecord365) {
  files_.Day("1991", 365, 1, 0);   // 31 December
  // In an ordinary year December is records 335 to 365. The 99 stored in the spare record must
  // appear in neither the month line nor the total.
  files_.Day("1991", 366, 99, 0);  // no day of 1991
  ASSERT_TRUE(Run("1991{ENTER}{ENTER}{ENTER}"));
  EXPECT_EQ(Row(5), "DEC           $     1.00         $    0.00      $     1.00");
  EXPECT_EQ(Row(7), "TOTAL         $     1.00         $    0.00      $     1.00");
  EXPECT_EQ(run_.backend->Printed(), "");
}

TEST_F(YearlyReport, AYearWithoutSalesHasOnlyAZeroTotal) {
  // A newly created file holds 366 records with zero amounts, so no month has a line and the total
  // follows directly after the empty line.
  CreateYearFile(files_.inst.dir, "2026");
  ASSERT_TRUE(Run("2026{ENTER}{ENTER}{ENTER}"));
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "TOTAL         $     0.00         $    0.00      $     0.00");
  EXPECT_EQ(Row(7), "PRESS ANY KEY TO CONTINUE?");
}

TEST_F(YearlyReport, ABadYearAndAYearWithoutFileAreAskedAgain) {
  CreateYearFile(files_.inst.dir, "2026");
  ASSERT_FALSE(Run("26{ENTER}"));
  EXPECT_EQ(Row(6), "INVALID YEAR- MUST BE 4 DIGITS");
  EXPECT_EQ(Row(5), "ENTER YEAR DESIRED( IN THE FORM yyyy)?");
  run_.backend->Type("2025{ENTER}");
  // Here the exception is the expected result: after the notice for 2025 the report must still be
  // waiting for another year.
  EXPECT_THROW(YearlySalesReport(*run_.con, files_.inst), ScriptExhausted);
  EXPECT_EQ(Row(6), "NO SALES RECORD FOR 2025-TRY AGAIN OR PRESS <RETURN> FOR THE MENU");
  // Asking for a year must not create its file as a side effect.
  EXPECT_FALSE(files_.inst.dir.Exists("Y2025.DAT"));
}

TEST_F(YearlyReport, AfterAYearWithoutFileReturnLeavesTheReport) {
  ASSERT_TRUE(Run("2025{ENTER}{ENTER}"));
}

}  // namespace
}  // namespace shelfward
