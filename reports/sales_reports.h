// The daily, monthly and yearly sales reports of the sales-report menu: the day totals the
// point of sale keeps in the year sales file, one day, the days of a month with the month's
// sum, or the months of a year with the year's sum; the monthly and yearly reports can also go
// to the printer. The reports only read: the year file is opened for reading only.
//
// A year typed into a report names a file, so it is taken only as four digits (1000 to 9999);
// anything else is refused with the report's own message and asked again, and no other file
// name can ever be made from it. A year without a sales file is asked again too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "ledger/year_file.h"
#include "store/files.h"

namespace shelfward {

// The last day of the month text "01".."12" in a year with leap flag `leap`; 0 for any other
// text (no day is valid in it).
int LastDayOfMonth(std::string_view month_text, int leap);

// The parts of a typed date mm/dd/yyyy: the month text (characters 1 and 2), the value of the
// day (characters 4 and 5), the value of the year (the last four characters). The characters
// in between are not looked at.
struct TypedDate {
  std::string month_text;
  double day = 0;
  int year = 0;
  int leap = 0;
};
TypedDate SplitTypedDate(std::string_view date_text);

// True when the date text names a day of the calendar: a month "01".."12" and a whole day
// from 1 to the month's last day. The year itself is not tested.
bool IsCalendarDate(std::string_view date_text);

// Asks again with "INVALID DATE-ENTER AGAIN (IN THE FORM mm/dd/yyyy)" on the current row as
// long as the date text names no calendar day; then the text is the accepted one and `leap` is
// the leap flag of its year.
void CheckDate(Console& con, std::string& date_text, int& leap);

// A year text that may name a year sales file: exactly four digits, from 1000 on.
bool IsYearText(std::string_view year_text);

// The year sales file of a year text accepted by IsYearText, opened for reading; nothing when
// the year has no sales file.
std::optional<RecordFile> OpenYearToRead(const DataDir& dir, std::string_view year_text);

// One day's totals; a record past the end of a short (damaged) file reads as no sales.
DayTotalsRecord ReadDay(const RecordFile& year_file, int record);

// Month 1..12 of a month answer: its first three characters, upper-cased, as "JAN".."DEC";
// 0 for anything else.
int MonthOfAnswer(std::string_view month_answer);

// The day lines of one month (days with sales only), then an empty line, "MONTHLY" and the
// "TOTAL" line, each through `picture` (a label field and three amounts).
std::vector<std::string> MonthReportLines(const RecordFile& year_file, int month, int leap,
                                          std::string_view picture);

// The month lines of one year (months with sales only, in calendar order), then an empty line
// and the "TOTAL" line of the year, each through `picture`.
std::vector<std::string> YearReportLines(const RecordFile& year_file, int leap,
                                         std::string_view picture);

// The three reports, as the sales-report menu runs them.
void DailySalesReport(Console& con, const Installation& inst);
void MonthlySalesReport(Console& con, const Installation& inst);
void YearlySalesReport(Console& con, const Installation& inst);

}  // namespace shelfward
