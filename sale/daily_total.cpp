/*
 * Formats one day's sale, tax and total into a fixed set of rows, shows them on the console and,
 * on request, sends the same rows to the printer.
 */
#include "sale/daily_total.h"

#include <string>
#include <vector>

#include "forms/dialogue.h"
#include "values/numbers.h"

namespace shelfward {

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
  // An empty answer also leaves here, so printing needs an explicit y or Y.
  if (UpperCase(answer) != "Y") return;
  std::vector<std::string> printed = lines;
  // The blank row and the form feed go into the copy only; the screen was written from the first
  // list.
  printed.push_back("");
  printed.push_back("\f");
  PrintLines(con, printed);
}

}  // namespace shelfward
