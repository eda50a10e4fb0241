/*
 * Reads and writes three one-line settings files, turning numbers into text and back. Each writer
 * goes through ReplaceLine, so a replacement is committed in one operation.
 */
#include "ledger/settings.h"

#include "store/operation.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

// The scope is given no record files, because the setting line is handed to the scope itself.
void ReplaceLine(const DataDir& dir, std::string_view name, std::string_view line) {
  OperationScope op(dir, {});
  op.ReplaceSettingLine(name, line);
  op.Commit();
}

}  // namespace

float ReadTaxRate(const DataDir& dir) {
  const auto lines = dir.ReadLines(kTaxRateFile);
  // A line that is empty or all blanks is passed over: with "" before " .06", reading starts at
  // the second line and gives 0.06.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find_first_not_of(' ') != std::string::npos)
      return static_cast<float>(TextToNumber(ItemReader(lines, i).Next()));
  throw InputPastEnd("Input past end in " + std::string(kTaxRateFile) + " (it holds no number)");
}

void WriteTaxRate(const DataDir& dir, float rate) {
  ReplaceLine(dir, kTaxRateFile, SingleToText(rate));
}

std::string ReadSalesYear(const DataDir& dir) { return dir.ReadFirstItem(kSalesYearFile); }

void WriteSalesYear(const DataDir& dir, std::string_view year) {
  ReplaceLine(dir, kSalesYearFile, year);
}

float ReadStoredInvoiceCounter(const DataDir& dir) {
  return static_cast<float>(TextToNumber(dir.ReadFirstItem(kInvoiceCounterFile)));
}

void WriteInvoiceCounter(const DataDir& dir, float counter) {
  ReplaceLine(dir, kInvoiceCounterFile, SingleToText(counter));
}

}  // namespace shelfward
