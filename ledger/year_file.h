// The year sales file "Y" + year + ".DAT": 366 records of day totals, one per day of the year,
// whatever the year. Record numbers count from 1 January = 1; from March on a leap year's days
// sit one record later, so record 366 is 31 December of a leap year and unused otherwise.
//
// DayTotalsRecord, 25 bytes, little-endian
//   OFFSET SIZE TYPE      FIELD      DESCRIPTION
//        0    1 byte      DayStatus  255 = nothing stored yet (as created), 0 = totals stored
//        1    8 single+4  DaySales   the day's sales before tax: a single, then four blanks
//        9    8 single+4  DayTax     the day's sales tax, same form
//       17    8 single+4  DayTotal   sales plus tax, same form
// Readers take each amount from the first four bytes of its field; nobody tests DayStatus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/files.h"
#include "values/bytes.h"

namespace shelfward {

struct DayTotalsRecord : FixedRecord<25> {
  static constexpr std::size_t kDayStatus = 0, kDaySales = 1, kDayTax = 9, kDayTotal = 17;
  static_assert(kDayTotal + 8 == kLength);

  // A record as created: DayStatus 255, three zero amounts each followed by four blanks.
  static DayTotalsRecord Empty();

  std::uint8_t DayStatus() const { return GetByte(span(), kDayStatus); }
  void SetDayStatus(std::uint8_t v) { PutByte(span(), kDayStatus, v); }
  float DaySales() const { return GetSingleField8(span(), kDaySales); }
  void SetDaySales(float v) { PutSingleField8(span(), kDaySales, v); }
  float DayTax() const { return GetSingleField8(span(), kDayTax); }
  void SetDayTax(float v) { PutSingleField8(span(), kDayTax, v); }
  float DayTotal() const { return GetSingleField8(span(), kDayTotal); }
  void SetDayTotal(float v) { PutSingleField8(span(), kDayTotal, v); }
};

inline constexpr int kYearFileRecords = 366;

// "Y" + the year text + ".DAT"; the text is used as given ("1991" gives Y1991.DAT).
std::string YearFileName(std::string_view year_text);

// 1 for a Gregorian leap year (divisible by 4 and not by 100, or by 400), else 0.
int LeapFlag(int year);

// Record number of a date: the day plus the days before its month, plus the leap flag from
// March on. The month is the two-character text "01" to "12"; any other text gives 0, which
// names no record. The day is not checked against the month (callers check dates).
int DayRecordNumber(std::string_view month_text, int day, int leap);

// First and last record of month 1..12 in a year with leap flag `leap`; {0, 0} for any other
// month. Record 366 belongs to no month in an ordinary year.
struct MonthRecords {
  int first;
  int last;
  friend bool operator==(const MonthRecords&, const MonthRecords&) = default;
};
MonthRecords MonthRange(int month, int leap);

// "JAN" .. "DEC" for month 1..12; empty for any other month.
std::string_view MonthName(int month);

enum class YearFileResult { Created, KeptExisting };

// Creates the year's file with its 366 records as created. The records are written to a
// temporary file in the data folder, flushed to disk and only then renamed to the year's name,
// so a crash never leaves a short year file. A year file that already exists is left as it is:
// it may hold a year of day totals. DiskError when the folder cannot be written.
YearFileResult CreateYearFile(const DataDir& dir, std::string_view year);

}  // namespace shelfward
