/*
 * Finds the record of a system date in its year's file and reads or writes that day's three totals
 * there. Loading opens the file first, creating it if missing; storing works on a file already
 * open for the same date.
 */
#include "ledger/day_totals.h"

#include "ledger/year_file.h"
#include "store/operation.h"
#include "values/numbers.h"

namespace shelfward {

std::string YearOfDate(std::string_view today) {
  return std::string(today.size() >= 4 ? today.substr(today.size() - 4) : today);
}

int TodayRecordNumber(std::string_view today) {
  if (today.size() < 10) return 0;
  const int day = static_cast<int>(TextToNumber(today.substr(3, 2)));
  const int year = static_cast<int>(TextToNumber(YearOfDate(today)));
  // For "03-07-2026" this is day 7 plus the 59 days before March, record 66; a leap year gives 67.
  return DayRecordNumber(today.substr(0, 2), day, LeapFlag(year));
}

RecordFile OpenDayTotalsFile(const DataDir& dir, std::string_view today) {
  const std::string year = YearOfDate(today);
  // The result can be ignored, since Created and KeptExisting both leave a file to open.
  if (!dir.Exists(YearFileName(year))) CreateYearFile(dir, year);
  return dir.OpenRecords(YearFileName(year), DayTotalsRecord::kLength);
}

DayTotals ReadDayTotals(const RecordFile& year_file, std::string_view today) {
  const int n = TodayRecordNumber(today);
  // A date too short or with a bad month gives record 0, which ends here as zero totals.
  if (n < 1 || n > year_file.Count()) return {};
  const auto r = year_file.Get<DayTotalsRecord>(n);
  return {r.DaySales(), r.DayTax(), r.DayTotal()};
}

DayTotals LoadDayTotals(const DataDir& dir, std::string_view today) {
  return ReadDayTotals(OpenDayTotalsFile(dir, today), today);
}

void StoreDayTotals(const DataDir& dir, RecordFile& year_file, std::string_view today,
                    const DayTotals& totals) {
  DayTotalsRecord r;
  r.SetDayStatus(0);
  r.SetDaySales(totals.sale);
  r.SetDayTax(totals.tax);
  r.SetDayTotal(totals.total);
  OperationScope op(dir, {&year_file});
  year_file.Put(TodayRecordNumber(today), r);
  op.Commit();
}

}  // namespace shelfward
