// The day's running totals of the point of sale, kept in today's record of the year sales file:
// loaded when a visit starts, grown and stored after every closed sale. The point of sale shows
// them as the daily sales total (sale/daily_total.h).
#pragma once

#include <string>
#include <string_view>

#include "store/files.h"

namespace shelfward {

struct DayTotals {
  float sale = 0;   // sales before tax
  float tax = 0;    // sales tax
  float total = 0;  // sales plus tax
};

// The year text ("2026") and the record number of a system date "mm-dd-yyyy" in its year file.
std::string YearOfDate(std::string_view today);
int TodayRecordNumber(std::string_view today);

// The year file of the date's year, open for its records. A missing file is first created whole
// (366 records as created), as the start-up question would have made it. DiskError when it
// cannot be created.
RecordFile OpenDayTotalsFile(const DataDir& dir, std::string_view today);

// The totals in the date's record of `year_file` (opened for that date); 0 for a record beyond
// the end of a short (damaged) file.
DayTotals ReadDayTotals(const RecordFile& year_file, std::string_view today);

// The totals in the date's record, as ReadDayTotals.
DayTotals LoadDayTotals(const DataDir& dir, std::string_view today);

// Writes DayStatus 0 and the three totals into the date's record of `year_file` (opened by
// OpenDayTotalsFile for that date), inside an operation scope of its own that joins the caller's.
void StoreDayTotals(const DataDir& dir, RecordFile& year_file, std::string_view today,
                    const DayTotals& totals);

}  // namespace shelfward
