#include "sale/daily_total.h"

#include <string>
#include <vector>

#include "values/bytes.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {

bool PrintOrTell(Console& con, const std::vector<std::string>& lines, int row) {
  std::string reason;
  try {
    for (const std::string& line : lines) con.PrinterShowLine(line);
    return true;
  } catch (const DiskError& e) {
    reason = e.what();
  }
  con.ShowAt(row, 1, std::string(80, ' '));
  con.ShowAt(row + 1, 1, std::string(80, ' '));
  con.ShowAt(row, 1, "THE PRINTER COULD NOT BE WRITTEN - NOTHING WAS PRINTED");
  con.ShowAt(row + 1, 1, reason.substr(0, 79));
  con.ShowAt(row + 2, 1, "PRESS ANY KEY TO CONTINUE");
  con.WaitKey();
  return false;
}

void ShowDailyTotal(Console& con, const DayTotals& totals, std::string_view today) {
  const std::vector<PictureValue> values = {std::string(today), double{totals.sale},
                                            double{totals.tax}, double{totals.total}};
  const std::vector<std::string> lines = {
      "                       DAILY SALES TOTAL",
      "TODAY'S          TOTAL GROSS          TOTAL           TOTAL",
      " DATE               SALES              TAX            SALES",
      " ",
      FormatPicture("\\        \\     $#####.##         $#####.##       $#####.##", values),
  };
  con.ClearScreen();
  for (const std::string& line : lines) con.ShowLine(line);
  con.Show("PRESS ANY KEY TO CONTINUE");
  con.WaitKey();
  con.ShowLine();
  const std::string answer = con.AskLine("DO YOU WANT TO SEND TO PRINTER? Y OR N ", true);
  if (UpperCase(answer) != "Y") return;
  std::vector<std::string> printed = lines;
  printed.push_back("");
  printed.push_back("\f");
  PrintOrTell(con, printed, con.screen().CursorRow() < 20 ? con.screen().CursorRow() + 1 : 20);
}

}  // namespace shelfward
