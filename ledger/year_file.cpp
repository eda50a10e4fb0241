/*
 * Maps calendar days to record numbers in a year's file and creates that file filled with empty
 * day records. Days are numbered without a gap from January 1 as record 1, so a leap flag of 1
 * moves the days from March on up by one.
 */
#include "ledger/year_file.h"

#include <array>

#include "store/new_file.h"

namespace shelfward {
namespace {

// Days before the first of each month in an ordinary year.
constexpr std::array<int, 12> kMonthOffsets = {0,   31,  59,  90,  120, 151,
                                               181, 212, 243, 273, 304, 334};
constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Month number of "01".."12", or 0.
int MonthOf(std::string_view text) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '1' || text[1] < '0' || text[1] > '9')
    return 0;
  int m = (text[0] - '0') * 10 + (text[1] - '0');
  // "00" and "13" to "19" pass the character test above and are turned away here.
  return m >= 1 && m <= 12 ? m : 0;
}

}  // namespace

DayTotalsRecord DayTotalsRecord::Empty() {
  DayTotalsRecord r;
  // StoreDayTotals writes 0 here, so 255 tells a day never stored from one with zero sales.
  r.SetDayStatus(255);
  r.SetDaySales(0);
  r.SetDayTax(0);
  r.SetDayTotal(0);
  return r;
}

std::string YearFileName(std::string_view year_text) {
  return "Y" + std::string(year_text) + ".DAT";
}

int LeapFlag(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

int DayRecordNumber(std::string_view month_text, int day, int leap) {
  int m = MonthOf(month_text);
  if (m == 0) return 0;
  // March 1 is 1 + 59 = 60, or 61 in a leap year.
  return day + kMonthOffsets[static_cast<std::size_t>(m - 1)] + (m >= 3 ? leap : 0);
}

MonthRecords MonthRange(int month, int leap) {
  if (month < 1 || month > 12) return {0, 0};
  auto i = static_cast<std::size_t>(month - 1);
  int first = kMonthOffsets[i] + 1 + (month >= 3 ? leap : 0);
  // The last day shifts from February on, the first only from March, because February itself gains
  // the day: 32 to 59 becomes 32 to 60.
  int last = (month == 12 ? 365 : kMonthOffsets[i + 1]) + (month >= 2 ? leap : 0);
  return {first, last};
}

std::string_view MonthName(int month) {
  if (month < 1 || month > 12) return {};
  return kMonthNames[static_cast<std::size_t>(month - 1)];
}

YearFileResult CreateYearFile(const DataDir& dir, std::string_view year) {
  const std::string name = YearFileName(year);
  if (dir.Exists(name)) return YearFileResult::KeptExisting;
  NewFile file(dir, name);
  // The record count is the same for ordinary and leap years.
  file.WriteRepeated(DayTotalsRecord::Empty().span(), kYearFileRecords);
  // Never replace a year file that appeared meanwhile.
  return file.Commit() ? YearFileResult::Created : YearFileResult::KeptExisting;
}

}  // namespace shelfward
