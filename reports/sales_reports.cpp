/*
 * Typed answers become a year text and record numbers, the year file's day records become finished
 * text lines, and these lines go to the screen or the printer. OpenYearToRead, ReadDay and the two
 * line builders do the file work, while the three dialogues only ask, choose a picture and send
 * lines through List. A year text has to pass IsYearText before it reaches OpenYearToRead or
 * std::stoi, which both throw on text that is no number. In each dialogue a local flag,
 * no_year_file, lets an empty answer leave only directly after the notice that a year has no file.
 */
#include "reports/sales_reports.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "forms/dialogue.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr std::string_view kInvalidYearEntered = "INVALID YEAR ENTERED-TRY AGAIN";
// Three amounts without a label field, so this picture goes straight to FormatPicture and not
// through AmountsLine, which passes a label first.
constexpr std::string_view kDailyAmounts = " $#####.##      $#####.##      $#####.##";
constexpr std::string_view kMonthlyPicture =
    "\\        \\     $#####.##         $#####.##       $#####.##";
// Sales and total have six digits before the point, one more than in the monthly picture, and one
// blank less in front, so the decimal points stay in the same columns.
constexpr std::string_view kYearlyScreenPicture =
    "\\        \\    $######.##         $#####.##      $######.##";
constexpr std::string_view kYearlyPrinterPicture =
    "\\        \\     $#####.##         $#####.##       $#####.##";

// The three sums of a report, kept as singles like the day totals they add up.
struct Sums {
  // The zero defaults matter: assigning {} to a Sums, as YearReportLines does after each month,
  // starts it again from nothing.
  float sales = 0, tax = 0, total = 0;
  void Add(const DayTotalsRecord& day) {
    sales += day.DaySales();
    tax += day.DayTax();
    // The grand total adds up the stored day totals and is not worked out from the two sums above,
    // so rounding in singles can make it differ slightly from sales plus tax.
    total += day.DayTotal();
  }
};

// The values stand in the order of the picture's fields: label, sales, tax, total. A picture used
// here needs exactly that layout.
std::string AmountsLine(std::string_view picture, std::string label, const Sums& sums) {
  const std::array<PictureValue, 4> values{std::move(label), double{sums.sales}, double{sums.tax},
                                           double{sums.total}};
  return FormatPicture(picture, values);
}

// A text of four characters or fewer comes back whole, so "26" stays "26" and then fails
// IsYearText; "12/21/2026" gives "2026".
std::string LastFour(std::string_view text) {
  return std::string(text.size() <= 4 ? text : text.substr(text.size() - 4));
}

// The count must not be negative, since the cast would turn it into a huge length.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Empties the rows (a blank written into column 80 of the last row would scroll the screen).
void ClearRows(Console& con, int top, int bottom) {
  con.SetWindow(top, bottom);
  con.ClearScreen();
  // The window ends at rows 1 to 24 whatever it was before the call, so a caller with a narrower
  // window has to set it again.
  con.SetWindow(1, 24);
}

// A year without a sales file. Where no year has one, nothing can be shown, so after this
// notice an empty answer leads back to the menu.
std::string NoSalesRecord(std::string_view year_text) {
  return "NO SALES RECORD FOR " + std::string(year_text) +
         "-TRY AGAIN OR PRESS <RETURN> FOR THE MENU";
}

// Sends report lines to a listing destination. On the screen a page turns only when another
// line follows, so a report that ends on a page's last row does not wait for an empty page.
// False when Escape stopped the list.
bool List(ListingDestination& out, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Three lines call EndEntry twice, before the second and the third. An empty list sends
    // nothing and counts as complete.
    if (i > 0 && !out.EndEntry()) return false;
    out.Line(lines[i]);
  }
  return true;
}

void Print(Console& con, const std::vector<std::string>& lines) {
  ListingDestination printer(con, ListDevice::Printer, {0});
  List(printer, lines);
  printer.Finish();
}

}  // namespace

int LastDayOfMonth(std::string_view month_text, int leap) {
  static constexpr std::array<std::string_view, 12> kTexts = {"01", "02", "03", "04", "05", "06",
                                                              "07", "08", "09", "10", "11", "12"};
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The text has to match exactly, so "2" finds no month. Index 1 is February, the one month that
  // takes the leap flag: "02" gives 28 or 29.
  for (std::size_t m = 0; m < kTexts.size(); ++m)
    if (month_text == kTexts[m]) return kDays[m] + (m == 1 ? leap : 0);
  return 0;
}

TypedDate SplitTypedDate(std::string_view date_text) {
  // substr throws when it starts beyond the end of the text, so a short answer yields an empty
  // piece here. 03/07/2026 splits into "03", 7 and 2026; 3/7/2026 gives the month text "3/", which
  // matches no month.
  auto piece = [&](std::size_t from, std::size_t n) {
    return from >= date_text.size() ? std::string_view() : date_text.substr(from, n);
  };
  TypedDate d;
  d.month_text = std::string(piece(0, 2));
  d.day = TextToNumber(piece(3, 2));
  // Four characters hold at most 9999 (or -999), so the value always fits.
  d.year = static_cast<int>(TextToNumber(LastFour(date_text)));
  d.leap = LeapFlag(d.year);
  return d;
}

bool IsCalendarDate(std::string_view date_text) {
  const TypedDate d = SplitTypedDate(date_text);
  // An unknown month has 0 as its last day, so no day can satisfy both bounds. The test for a
  // whole day lets DailySalesReport turn the day into an int without losing anything.
  return d.day >= 1 && d.day <= LastDayOfMonth(d.month_text, d.leap) && d.day == std::floor(d.day);
}

void CheckDate(Console& con, std::string& date_text, int& leap) {
  // A date that is already valid asks nothing. Each new answer replaces the whole text, year
  // included: 02/29/2026 is refused because 2026 has leap flag 0, while 02/29/2028 passes and sets
  // leap to 1.
  while (!IsCalendarDate(date_text))
    date_text = con.AskLine("INVALID DATE-ENTER AGAIN (IN THE FORM mm/dd/yyyy)", true);
  leap = SplitTypedDate(date_text).leap;
}

bool IsYearText(std::string_view year_text) {
  // The length is tested first, so the first character is read only when there is one. "0999" is
  // refused for its leading zero.
  return year_text.size() == 4 && year_text[0] >= '1' && year_text[0] <= '9' &&
         std::all_of(year_text.begin(), year_text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<RecordFile> OpenYearToRead(const DataDir& dir, std::string_view year_text) {
  // Callers test the year first, so this exception marks a programming mistake and not a typing
  // mistake.
  if (!IsYearText(year_text)) throw std::invalid_argument("not a year: " + std::string(year_text));
  try {
    return dir.OpenRecordsToRead(YearFileName(year_text), DayTotalsRecord::kLength);
  } catch (const FileNotFound&) {
    // Only a missing file becomes an empty result; other errors from opening go on to the caller.
    return std::nullopt;
  }
}

DayTotalsRecord ReadDay(const RecordFile& year_file, int record) {
  // Records count from 1, so the 0 that DayRecordNumber returns for an unknown month also reads as
  // an empty day.
  if (record < 1 || record > year_file.Count()) return DayTotalsRecord::Empty();
  return year_file.Get<DayTotalsRecord>(record);
}

int MonthOfAnswer(std::string_view month_answer) {
  // "december" is cut to "DEC" and gives 12. "JA", "12" and an empty answer equal no month name
  // and give 0.
  const std::string key =
      UpperCase(month_answer.substr(0, std::min<std::size_t>(3, month_answer.size())));
  for (int m = 1; m <= 12; ++m)
    if (MonthName(m) == key) return m;
  return 0;
}

std::vector<std::string> MonthReportLines(const RecordFile& year_file, int month, int leap,
                                          std::string_view picture) {
  const MonthRecords range = MonthRange(month, leap);
  const std::string key(MonthName(month));
  // The record before the month's first turns record numbers into days: March of an ordinary year
  // starts at record 60, so before is 59 and record 60 is labelled day 1.
  const int before = range.first - 1;
  std::vector<std::string> lines;
  Sums sums;
  for (int r = range.first; r <= range.last; ++r) {
    const DayTotalsRecord day = ReadDay(year_file, r);
    // The skip comes before the addition, so a day with zero sales adds nothing to the month's tax
    // or total either. Negative sales still get a line.
    if (day.DaySales() == 0) continue;
    lines.push_back(AmountsLine(picture, key + SingleToText(static_cast<float>(r - before)),
                                {day.DaySales(), day.DayTax(), day.DayTotal()}));
    sums.Add(day);
  }
  lines.emplace_back();
  lines.emplace_back("MONTHLY");
  lines.push_back(AmountsLine(picture, "TOTAL", sums));
  return lines;
}

std::vector<std::string> YearReportLines(const RecordFile& year_file, int leap,
                                         std::string_view picture) {
  std::vector<std::string> lines;
  Sums month_sums, year_sums;
  int current = 1;
  // The label is taken from current, so a month must be closed before current moves on to the next
  // one.
  auto close_month = [&] {
    if (month_sums.sales != 0)
      lines.push_back(AmountsLine(picture, std::string(MonthName(current)), month_sums));
    month_sums = {};
  };
  // The upper bound must equal the last record of December, 365 or 366. Beyond it the search below
  // would run past month 12, where MonthRange returns 0 as the last record and the loop would not
  // stop.
  for (int r = 1; r <= 365 + leap; ++r) {
    // Records rise, so the search can start at the current month. In an ordinary year record 60
    // lies past February's last record, 59; the month becomes 3 and February is closed.
    int month = current;
    while (r > MonthRange(month, leap).last) ++month;
    if (month != current) {
      close_month();
      current = month;
    }
    const DayTotalsRecord day = ReadDay(year_file, r);
    month_sums.Add(day);
    // The year is summed from the days and not from the month lines, so it does not depend on
    // which months were printed.
    year_sums.Add(day);
  }
  // No later record follows December to trigger its closing, so it is closed here.
  close_month();
  lines.emplace_back();
  lines.push_back(AmountsLine(picture, "TOTAL", year_sums));
  return lines;
}

// The outer loop runs once for each date shown, the inner one until a date has an open year file.
// The screen is cleared and the file opened anew each time, so the next date may lie in another
// year.
void DailySalesReport(Console& con, const Installation& inst) {
  for (;;) {
    con.ClearScreen();
    con.ShowLine("DAILY SALES REPORT");
    con.ShowLine();
    std::string date;
    std::optional<RecordFile> year_file;
    int leap = 0;
    bool no_year_file = false;
    for (;;) {
      con.MoveCursor(5, 1);
      date = con.AskLine("WHAT DATE DO YOU WANT TO SEE (IN THE FORM mm/dd/yyyy) ", true);
      // The flag is tested before it is cleared, so it covers just the one answer after the
      // notice; at other times an empty answer is refused as an invalid year.
      if (no_year_file && date.empty()) return;
      no_year_file = false;
      if (UpperCase(date) == "TODAY") date = con.Today();
      // The year is checked before the date and again on the date CheckDate accepts, which
      // may have been typed anew.
      std::string refusal(kInvalidYearEntered);
      if (IsYearText(LastFour(date))) {
        CheckDate(con, date, leap);
        if (IsYearText(LastFour(date))) {
          year_file = OpenYearToRead(inst.dir, LastFour(date));
          if (year_file) break;
          refusal = NoSalesRecord(LastFour(date));
          no_year_file = true;
        }
      }
      // Refused: the notice on row 6 (over any dates CheckDate refused), then the answer and
      // the notice are blanked and the date is asked again on row 5.
      ClearRows(con, 6, 24);
      ShowNotice(con, 6, 1, refusal, 3);
      // The question is 54 characters long and ends in a blank at column 54, so 27 blanks from
      // there to column 80 wipe the answer and leave the question's words.
      con.ShowAt(5, 54, Blanks(27));
      ClearRows(con, 6, 24);
      if (no_year_file) con.ShowAt(6, 1, refusal);  // the way back stays in sight
    }

    const TypedDate d = SplitTypedDate(date);
    // CheckDate has set leap for this same date. 12/21/2026 gives 21 + 334 + 0, record 355.
    const int record = DayRecordNumber(d.month_text, static_cast<int>(d.day), leap);
    const DayTotalsRecord day = ReadDay(*year_file, record);
    con.ClearScreen();
    con.ShowLine();
    con.ShowLine("          DAILY SALES FOR  " + date);
    con.ShowLine();
    con.ShowLine("   TOTAL          TOTAL         GRAND");
    con.ShowLine("   SALES           TAX          TOTAL");
    const std::array<PictureValue, 3> amounts{double{day.DaySales()}, double{day.DayTax()},
                                              double{day.DayTotal()}};
    con.ShowLine(FormatPicture(kDailyAmounts, amounts));
    con.ShowLine();
    if (AskYesNo(con, "DO YOU WANT TO SEE ANOTHER DATE? Y or N ", true, YesNo::No)) continue;
    con.ShowLine();
    con.Show("PRESS ANY KEY TO CONTINUE ");
    con.WaitKey();
    return;
  }
}

void MonthlySalesReport(Console& con, const Installation& inst) {
  con.ClearScreen();
  for (;;) {
    // The month and the year; a month that is no month is asked again below the notice.
    std::string month_answer;
    std::string year;
    std::optional<RecordFile> year_file;
    int month = 0;
    while (month == 0) {
      con.ShowAt(1, 20, "M O N T H L Y   S A L E S   R E P O R T ");
      con.ShowAt(5, 1, Blanks(80));
      con.ShowAt(6, 1, Blanks(80));
      con.MoveCursor(5, 1);
      month_answer = con.AskLine("WHAT MONTH DO YOU WANT TO SEE? ", true);
      bool no_year_file = false;
      for (;;) {
        year = con.AskLine("WHAT YEAR DO YOU WANT TO SEE? (IN THE FORM yyyy)", true);
        if (no_year_file && year.empty()) return;
        no_year_file = false;
        if (!IsYearText(year)) {
          con.ShowLine("INVALID YEAR-ENTER ALL FOUR NUMBERS");
          continue;
        }
        year_file = OpenYearToRead(inst.dir, year);
        if (year_file) break;
        con.ShowLine(NoSalesRecord(year));
        no_year_file = true;
      }
      // The month is judged only after a year with a file was given, so a wrong month brings both
      // questions back and the year file is opened again.
      month = MonthOfAnswer(month_answer);
      if (month == 0) {
        con.Bell();
        con.ShowLine();
        con.ShowLine("INVALID MONTH-PLEASE ENTER AGAIN");
      }
    }
    // The year has passed IsYearText, so the conversion cannot fail.
    const int leap = LeapFlag(std::stoi(year));

    // The title repeats the month as it was typed, while the day lines use the three-letter name
    // from MonthName.
    const std::string title = "                    DAILY SALES FOR  " + month_answer;
    con.ClearScreen();
    con.ShowLine(title);
    con.ShowLine();
    con.ShowLine("                  TOTAL              TOTAL          GRAND");
    con.ShowLine("                  SALES               TAX           TOTAL");
    // The headings stay; up to 31 day lines page below them, 16 rows at a time.
    ListingDestination screen(
        con, ListDevice::Screen,
        {16, 5, 24, "PRESS ANY KEY FOR THE NEXT PAGE, <ESC> TO STOP THE LIST"});
    screen.ReadPagesFrom(inst.dir);
    // The lines are all built before the first is shown, so the pages show one reading of the file
    // even when the user waits between them.
    const bool listed = List(screen, MonthReportLines(*year_file, month, leap, kMonthlyPicture));
    screen.EndPageReads();
    if (!listed) {
      // Stopped: the questions below go on a clean page under the headings.
      con.SetWindow(5, 24);
      con.ClearScreen();
    }
    con.ShowLine();
    con.ShowLine("PRESS ANY KEY TO CONTINUE");
    con.WaitKey();

    if (AskListDevice(con, "PRESS <P> TO SEND TO PRINTER", true) == ListDevice::Printer) {
      std::vector<std::string> printed = {title, "",
                                          "               TOTAL              TOTAL        GRAND",
                                          "               SALES               TAX         TOTAL"};
      // The lines are built again from the file for the printer, because the screen's list was a
      // temporary.
      for (auto& line : MonthReportLines(*year_file, month, leap, kMonthlyPicture))
        printed.push_back(std::move(line));
      printed.emplace_back("\f");
      Print(con, printed);
    }
    const bool another =
        AskYesNo(con, "DO YOU WANT TO SEE ANOTHER MONTH? Y OR N ", true, YesNo::No);
    // The window is restored on both ways out. ClearScreen empties only the current window, so the
    // next month would otherwise leave the old headings standing.
    screen.RestoreWindow();
    if (!another) return;
    con.ClearScreen();
  }
}

void YearlySalesReport(Console& con, const Installation& inst) {
  con.ClearScreen();
  std::string year;
  std::optional<RecordFile> year_file;
  bool no_year_file = false;
  while (!year_file) {
    con.ShowAt(5, 1, Blanks(80));
    con.MoveCursor(5, 1);
    year = con.AskLine("ENTER YEAR DESIRED( IN THE FORM yyyy)", true);
    if (no_year_file && year.empty()) return;
    if (IsYearText(year)) year_file = OpenYearToRead(inst.dir, year);
    if (year_file) break;
    // The same test picks the notice and decides whether an empty answer may leave: a mistyped
    // year gets no way out, a year without a file does.
    no_year_file = IsYearText(year);
    // Row 6 is blanked first because the two notices differ in length and the longer one would
    // show behind the shorter.
    con.ShowAt(6, 1, Blanks(80));
    con.ShowAt(6, 1, no_year_file ? NoSalesRecord(year) : "INVALID YEAR- MUST BE 4 DIGITS");
  }
  const int leap = LeapFlag(std::stoi(year));
  const std::string title = "                      MONTHLY SALES FOR" +
                            SingleToText(static_cast<float>(std::stoi(year))) + " ";
  const std::vector<std::string> headings = {
      "                 TOTAL              TOTAL          GRAND",
      "                 SALES               TAX           TOTAL"};

  // Twelve month lines at most: the report fits the screen below its headings.
  con.ClearScreen();
  ListingDestination screen(con, ListDevice::Screen, {0});
  screen.ReadPagesFrom(inst.dir);
  List(screen, {title, ""});
  List(screen, headings);
  List(screen, YearReportLines(*year_file, leap, kYearlyScreenPicture));
  screen.EndPageReads();
  con.AskLine("PRESS ANY KEY TO CONTINUE", true);

  if (AskListDevice(con, "PRESS <P> FOR HARDCOPY", true) != ListDevice::Printer) return;
  std::vector<std::string> printed = {"", "", title, ""};
  printed.insert(printed.end(), headings.begin(), headings.end());
  // The lines are built again and not reused, since the printer picture has narrower sales and
  // total fields than the screen picture.
  for (auto& line : YearReportLines(*year_file, leap, kYearlyPrinterPicture))
    printed.push_back(std::move(line));
  Print(con, printed);
  con.AskLine("PRESS RETURN TO CONTINUE", true);
}

}  // namespace shelfward
