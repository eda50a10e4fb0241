// The inventory summary: every item's quantity, average cost and inventory cost, over all items
// or for one storage location, with the totals, on the screen or on paper.
#include <cmath>
#include <string>
#include <vector>

#include "console/keys.h"
#include "forms/dialogue.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_screens.h"
#include "store/record_backend.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

// One row of the report. When listing by location, quantity and cost cover only the matching
// places, while average stays the item's average over its lots.
struct SummaryLine {
  std::string number, description;
  float quantity;
  double average, cost;
};

struct Summary {
  std::vector<SummaryLine> lines;
  float value = 0;     // V, single precision
  float quantity = 0;  // T, single precision
};

// The lines and totals of the summary, of all items or of the items kept at `location`.
Summary Compute(const StockStore& store, bool by_location, const std::string& location) {
  // Items, lot totals and places are all read through this one image, in slot order, so the report
  // follows the file's slots and is not sorted by stock number.
  const StockImage image(store);
  Summary s;
  for (std::int64_t slot = 1; slot <= store.caps().StockSlots; ++slot) {
    const StockRecord r = image.ItemAt(slot);
    if (r.Status() == 254) continue;
    const LotTotals lots = image.Totals(r);
    SummaryLine line{r.StockNumber(), r.Description(), lots.quantity, lots.average, lots.cost};
    if (!by_location) {
      s.quantity += lots.quantity;
      // The cost is narrowed before it is added, so the total is rounded to single precision at
      // every item; summing in double could change the last digits shown.
      s.value += static_cast<float>(lots.cost);
      s.lines.push_back(line);
      continue;
    }
    if (r.LocationFlag() == 254) continue;
    bool matched = false;
    // Starts again from zero because the lots' total gives way to the sum over matching places.
    // The cost needs no reset: a match overwrites it, and without a match the line is dropped.
    line.quantity = 0;
    for (const Place& p : image.Locations(r)) {
      // The comparison is exact on trimmed text, so the caller must pass the location trimmed and
      // in upper case, the way the location dialogue enters it.
      if (Trim(p.data.LocationText()) != location) continue;
      matched = true;
      const auto q = static_cast<float>(p.data.LocationQuantity());
      line.quantity += q;
      s.quantity += q;
      s.value += static_cast<float>(static_cast<double>(q) * lots.average);
      // Worked out afresh from the running quantity, not added up. With an average of 2.50 and two
      // matching places of 3 and 5, the cost goes from 7.50 to 20.00 on a single line, and the
      // total value also grows by 20.00.
      line.cost = static_cast<double>(line.quantity) * lots.average;
    }
    // Tests for a match, not for a quantity, so an item whose matching place holds zero is still
    // listed.
    if (matched) s.lines.push_back(line);
  }
  return s;
}

// Shows or prints the summary: the headings, a line per item (15 a page on the screen, Escape
// ending it without totals), the totals.
void Output(Console& con, ListDevice device, const Summary& s, const std::string& suffix,
            const std::string& location, bool by_location) {
  const bool printed = device == ListDevice::Printer;
  const std::string title = "                        INVENTORY SUMMARY " + suffix;
  if (printed) {
    con.PrinterShowLine(title);
    con.PrinterShowLine(
        FormatPicture("                              \\                         \\", location));
    con.PrinterShowLine(
        "  STOCK           ITEM                     INVENTORY   AV. COST   INVENTORY");
    con.PrinterShowLine(
        "  NUMBER       DESCRIPTION                   NUMBER     PER ITEM     COST");
    con.PrinterShowLine(" ");
  } else {
    con.ClearScreen();
    con.ShowAt(1, 1, title);
    // Centres the location about column 40: nine characters start at column 36.
    con.ShowAt(2, 40 - static_cast<int>(std::floor(static_cast<double>(location.size()) / 2)),
               location);
    con.ShowAt(4, 1,
               "  STOCK                    ITEM               INVENTORY    AV. COST    INVENTORY");
    con.ShowAt(5, 1,
               "  NUMBER                DESCRIPTION             NUMBER     PER ITEM       COST");
    con.ShowAt(22, 1, "PRESS <RETURN> TO SEE NEXT PAGE   <ESC>APE TO RETURN TO MENU");
  }
  // Made once the headings are up: they stand in rows 1 to 5 and the key prompt in row 22, outside
  // the listing's window.
  ListingDestination out(con, device,
                         {.entries_per_page = 15, .window_top = 6, .window_bottom = 21});
  if (!printed) con.ClearScreen();
  // Both pictures must keep five fields in the order of the values built in the loop; only widths
  // and spacing differ.
  const std::string_view item_picture =
      printed
          ? " \\             \\\\                       \\ ########   ######.##  ########.##"
          : " \\            \\  \\                        \\  ########    ######.##   ########.##";
  for (const SummaryLine& l : s.lines) {
    const std::vector<PictureValue> values = {l.number, l.description,
                                              static_cast<double>(l.quantity), l.average, l.cost};
    out.Line(FormatPicture(item_picture, values));
    if (!out.EndEntry()) return;
  }
  out.Line(" ");
  if (printed) out.Line(" ");
  // Only a screen report by location says that nothing was found; the other empty reports show
  // totals of zero.
  if (!printed && by_location && s.lines.empty()) {
    out.Line("NO RECORDS FOUND");
  } else {
    out.Line(FormatPicture(printed ? "TOTAL INVENTORY VALUE     ########.##"
                                   : "TOTAL INVENTORY VALUE     $########.##",
                           static_cast<double>(s.value)));
    out.Line(
        FormatPicture("TOTAL INVENTORY QUANITY   ###########", static_cast<double>(s.quantity)));
  }
  if (printed) {
    con.PrinterShow("\f");
    out.Finish();
    return;
  }
  // Row 22 lies below the listing's window, so the full window comes back before the closing
  // question is put there.
  out.RestoreWindow();
  Blank(con, 22, 1, 80);
  con.MoveCursor(22, 1);
  con.AskLine("PRESS RETURN TO CONTINUE", true);
}

}  // namespace

// Asks everything first, then computes, then shows, so no question to the clerk falls inside the
// read.
void InventorySummary(Console& con, const Installation& inst) {
  StockStore store(inst);
  con.ClearScreen();
  con.ShowAt(1, 1, "        INVENTORY SUMMARY MENU");
  con.ShowAt(3, 1, "1-          INVENTORY SUMMARY LISTED BY LOCATION");
  con.ShowAt(4, 1, "2-          INVENTORY SUMMARY OF ALL STOCK ITEMS");
  con.ShowAt(5, 1, "3-          RETURN TO MAIN MENU");
  con.ShowAt(7, 1, "ENTER A NUMBER 1 THROUGH 3");
  std::string key;
  do key = con.WaitKey();
  while (key != "1" && key != "2" && key != "3");
  if (key == "3") return;
  const bool by_location = key == "1";
  std::string location;
  std::string suffix = "- ALL ITEMS";
  if (by_location) {
    suffix = "BY LOCATION";
    con.MoveCursor(15, 1);
    // An answer of " shelf 2 " becomes "SHELF 2". An empty answer is accepted and selects places
    // whose text is blank.
    location = UpperCase(Trim(con.AskLine("ENTER STOCK LOCATION: ", false)));
  }
  con.MoveCursor(10, 1);
  const ListDevice device = AskListDevice(
      con, "PRESS <P> FOR A PRINTED SUMMARY OR <RETURN> FOR A REPORT ON THE MONITOR", true);
  PageRead read(inst.dir);  // the summary is computed whole from one state of the shop
  const Summary summary = Compute(store, by_location, location);
  // Ended before the output, which may wait for the clerk at each page; from here on only the
  // computed summary is used.
  read.End();
  Output(con, device, summary, suffix, location, by_location);
}

}  // namespace shelfward
