// The inventory list (on the screen in record-number or stock-number order, or on paper) and the
// reorder list.
#include <algorithm>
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

// The slots of the used items, in record-number order or in STOCK.INX order.
std::vector<std::int64_t> ListedSlots(const StockStore& store, const StockImage& image,
                                      bool by_index) {
  // Both orders skip records with status 254, the mark of a free slot. The index is filtered too,
  // so an entry naming a slot that is free in the image is not listed.
  std::vector<std::int64_t> slots;
  if (by_index) {
    for (std::int64_t s : store.IndexedSlots())
      if (image.ItemAt(s).Status() != 254) slots.push_back(s);
  } else {
    // Record numbers start at 1, and the last slot is included.
    for (std::int64_t s = 1; s <= store.caps().StockSlots; ++s)
      if (image.ItemAt(s).Status() != 254) slots.push_back(s);
  }
  return slots;
}

// The breaks an inventory list lays out: the count read as a number, at most four.
int ListedBreaks(const StockRecord& r) { return std::min(BreakCountValue(r.BreakCount()), 4); }

// --- On the screen ------------------------------------------------------------------------------

// One item in the six rows from row r.
void ShowItem(Console& con, const StockImage& image, const StockRecord& r, int row) {
  // The first two price ranges share this row with the number and description, with their prices
  // one row down. Later ranges stand on row + 3 with their prices on row + 4, beside the location
  // and unit labels.
  con.ShowAt(row, 1, r.StockNumber());
  con.ShowAt(row, 12, r.Description());
  con.ShowAt(row, 72, FormatPicture("######", image.OnHandQuantity(r)));
  con.ShowAt(row + 3, 1, "LOCATION: " + TrimRight(image.FirstLocationText(r)));
  con.ShowAt(row + 4, 1, "UNIT OF MEASURE: " + UnitListLabel(r.UnitCode(), false));
  const auto price = [&](int i) { return FormatPicture("$$####.##", r.Price(i)); };
  const auto b = [&](int i) { return r.Break(i); };
  // n breaks divide the quantities into n + 1 price ranges, so price(n + 1) is the last one shown.
  const int n = ListedBreaks(r);
  con.ShowAt(row, 44, "1-");
  if (n == 0) {
    con.ShowAt(row, 46, "UP");
    con.ShowAt(row + 1, 39, price(1));
    return;
  }
  // A break is the first quantity of the next range, so the range before it ends one lower. Breaks
  // 10 and 50 give 1-9, 10-49 and 50-UP.
  con.ShowAt(row, 46, NumberShown(b(1) - 1.0f));
  con.ShowAt(
      row, 57,
      n == 1 ? NumberShown(b(1)) + "- UP" : NumberShown(b(1)) + "-" + NumberShown(b(2) - 1.0f));
  con.ShowAt(row + 1, 39, price(1));
  con.ShowAt(row + 1, 53, price(2));
  if (n == 1) return;  // two ranges: nothing on rows r+3 and r+4 beyond the labels
  if (n == 2) {
    con.ShowAt(row + 3, 42, NumberShown(b(2)) + "-UP");
  } else {
    con.ShowAt(row + 3, 42, NumberShown(b(2)) + "-" + NumberShown(b(3) - 1.0f));
    // Four breaks: the fourth range beside the third and the open-ended one after it, each
    // price under its range.
    con.ShowAt(
        row + 3, 56,
        n == 3 ? NumberShown(b(3)) + " - UP" : NumberShown(b(3)) + "-" + NumberShown(b(4) - 1.0f));
    // Breaks 10, 20, 30 and 40 fill this row with 20-29, 30-39 and 40-UP.
    if (n == 4) con.ShowAt(row + 3, 70, NumberShown(b(4)) + "-UP");
  }
  // Two breaks have only three prices, so the row ends here, before price(4) would be shown
  // without a range above it.
  if (n == 2) return con.ShowAt(row + 4, 39, price(3));
  con.ShowAt(row + 4, 39, price(3));
  con.ShowAt(row + 4, 53, price(4));
  if (n == 4) con.ShowAt(row + 4, 67, price(5));
}

// Collects the slots first, then pages through them using the image alone, so what is shown does
// not change while the clerk reads.
void ScreenList(Console& con, StockStore& store, bool by_index) {
  if (by_index) ShowSortingStock(con);
  // The image and the list of its slots: one state of the shop. In stock-number order the
  // rebuild sorts the index from the image's STOCK.DAT (the file is read once) and its entries
  // are the list; with no item to sort it leaves the index alone, and the list reads that.
  PageRead read(store.dir());
  const StockImage image(store);
  std::vector<std::int64_t> slots;
  if (!by_index) slots = ListedSlots(store, image, false);
  // Ended before the paging begins, since the list waits for keys and needs nothing more from this
  // read.
  read.End();
  if (by_index) {
    slots = store.RebuildStockIndex(image);
    if (slots.empty()) {
      PageRead index_read(store.dir());
      slots = ListedSlots(store, image, true);
    }
  }
  con.ClearScreen();
  con.ShowAt(1, 1, "                          STOCK LIST BY STOCK NUMBER");
  con.ShowAt(3, 1,
             " STOCK    ITEM                         PRICES                          QUANITY");
  con.ShowAt(4, 1, " NUMBER   DESCRIPTION                                                    ");
  con.ShowAt(23, 1, "PRESS <RETURN) TO SEE NEXT PAGE    <ESC>APE TO RETURN TO MENU");
  // Three items a page, six rows each from rows 5, 11 and 17.
  ListingDestination out(con, ListDevice::Screen,
                         {.entries_per_page = 3, .window_top = 5, .window_bottom = 22});
  int row = 5;
  for (std::int64_t slot : slots) {
    ShowItem(con, image, image.ItemAt(slot), row);
    // The item at row 17 would put its line on row 22, the last row of the window, so the bottom
    // item of a page goes without.
    if (row + 5 != 22) con.ShowAt(row + 5, 1, std::string(80, '_'));
    // Steps through 5, 11 and 17 and back to 5, in time with the three entries a page given to
    // `out`.
    row = row == 17 ? 5 : row + 6;
    // False ends the list at once, without the closing prompt.
    if (!out.EndEntry()) return;
  }
  // `row` has already advanced, so the prompt stands where the next item would have begun: row 11
  // after a single item.
  con.MoveCursor(row, 1);
  con.Show("PRESS ANY KEY TO CONTINUE");
  con.WaitKey();
  // Waits until the key is pressed, so the last page stays up as long as the clerk wants it.
  out.RestoreWindow();
}

// --- On paper -----------------------------------------------------------------------------------

std::string RangeText(float value) { return NumberTrimmed(value); }

// Prints an item as four picture lines, a fifth when there are four breaks, and a rule. Range
// texts are worked out first, and ranges not in use become blanks so that the columns keep their
// places.
void PrintItem(Console& con, const StockImage& image, const StockRecord& r) {
  const int n = ListedBreaks(r);
  // lo(k) and hi(k) of the ranges in use; the last one's upper text is "UP".
  std::vector<std::string> lo(6), hi(6);
  // Index k is the range number and entry 0 stays unused, hence six entries for at most five
  // ranges. With breaks 10 and 50, lo holds 1, 10, 50 and hi holds 9, 49, UP.
  for (int k = 1; k <= n + 1; ++k) {
    lo[static_cast<std::size_t>(k)] = k == 1 ? "1" : RangeText(r.Break(k - 1));
    hi[static_cast<std::size_t>(k)] = k == n + 1 ? "UP" : RangeText(r.Break(k) - 1.0f);
  }
  // These three give a blank or an empty text for a range past n + 1, so a picture gets a value
  // for each of its fields whatever n is.
  const auto dash = [&](int k) { return std::string(k <= n + 1 ? "-" : " "); };
  const auto at = [&](int k) { return k <= n + 1 ? lo[static_cast<std::size_t>(k)] : ""; };
  const auto to = [&](int k) { return k <= n + 1 ? hi[static_cast<std::size_t>(k)] : ""; };
  const auto price = [&](int i) { return static_cast<double>(r.Price(i)); };
  const std::string blank = " ";

  // The values follow the order of the picture's fields. The first range passes only its upper
  // end, because its "1 - " is fixed text in the picture.
  const std::vector<PictureValue> line1 = {r.StockNumber(),
                                           r.Description(),
                                           hi[1],
                                           at(2),
                                           n == 0 ? blank : dash(2),
                                           to(2),
                                           static_cast<double>(image.OnHandQuantity(r))};
  // A text field runs from one backslash to the next. The four in a row close the field of the
  // lower bound, form the two-character field of the dash and open the field of the upper bound.
  con.PrinterShowLine(FormatPicture(
      "\\      \\ \\                        \\     1 - \\    \\     \\   \\\\\\\\   \\   ######",
      line1));

  if (n == 0) {
    // Without breaks there is no second price, so its place is a text field holding a blank; a
    // number field would print a figure there.
    const std::vector<PictureValue> line2 = {price(1), blank};
    con.PrinterShowLine(FormatPicture(
        "                                      $#####.##         \\     \\           ", line2));
  } else {
    const std::vector<PictureValue> line2 = {price(1), price(2)};
    // The two pictures differ only in their trailing blanks.
    con.PrinterShowLine(FormatPicture(
        n == 2 ? "                                      $#####.##        $#####.##           "
               : "                                      $#####.##        $#####.##          ",
        line2));
  }

  // The four pictures have the same seven fields and differ only in spacing, so the one list of
  // values below serves them all.
  const char* line3_picture = n == 0   ? "PRICE IS \\                        \\   \\   \\\\\\\\    "
                                         "\\     \\   \\\\\\\\   \\       "
                              : n == 1 ? "PRICE IS \\                        \\ \\     \\\\\\\\    "
                                         "\\     \\   \\\\\\\\   \\       "
                              : n == 2 ? "PRICE IS \\                        \\   \\   \\\\\\\\    "
                                         "\\     \\   \\\\\\\\   \\        "
                                       : "PRICE IS \\                        \\   \\   \\\\\\\\    "
                                         "\\    \\   \\\\\\\\   \\       ";
  // The unit comes first, then lower bound, dash and upper bound for range 3 and again for range
  // 4. With two breaks, range 3 reads as the second break to UP and range 4 stays blank.
  const std::vector<PictureValue> line3 = {
      UnitListLabel(r.UnitCode(), true), at(3), n >= 2 ? dash(3) : blank, to(3), at(4),
      n >= 3 ? dash(4) : blank,          to(4)};
  con.PrinterShowLine(FormatPicture(line3_picture, line3));

  const std::string location = image.FirstLocationText(r);
  // Prices 3 and 4 belong to the ranges on the line above. The picture changes with n because a
  // missing price needs a text field for its blank.
  if (n <= 1) {
    const std::vector<PictureValue> line4 = {location, blank, blank};
    con.PrinterShowLine(FormatPicture(
        "LOCATION: \\                        \\  \\      \\           \\     \\           ",
        line4));
  } else if (n == 2) {
    const std::vector<PictureValue> line4 = {location, price(3), blank};
    con.PrinterShowLine(FormatPicture(
        "LOCATION: \\                        \\  $#####.##        \\     \\            ", line4));
  } else {
    const std::vector<PictureValue> line4 = {location, price(3), price(4)};
    con.PrinterShowLine(FormatPicture(
        "LOCATION: \\                        \\  $#####.##        $#####.##         ", line4));
  }
  if (n == 4) {
    // The fifth range and its price, the price under the first one.
    const std::vector<PictureValue> line5 = {lo[5], std::string("-"), hi[5], price(5)};
    con.PrinterShowLine(
        FormatPicture("PRICE 5   \\   \\\\\\\\   \\                $#####.##", line5));
  }
  con.PrinterShowLine(std::string(80, '_'));
}

void PrintedList(Console& con, const StockStore& store, bool by_index) {
  con.PrinterShowLine("                          STOCK LIST BY STOCK NUMBER");
  con.PrinterShowLine(" ");
  con.PrinterShowLine(
      " STOCK        ITEM                     PRICES                        INVENTORY ");
  con.PrinterShowLine(
      "NUMBER        DESCRIPTION                                             QUANITY");
  const StockImage image(store);
  for (std::int64_t slot : ListedSlots(store, image, by_index))
    PrintItem(con, image, image.ItemAt(slot));
  // The form feed pushes out the last page and has to be sent before the printout is ended.
  con.PrinterShow("\f");
  con.EndPrintout();
}

}  // namespace

void InventoryListMenu(Console& con, const Installation& inst,
                       const std::function<std::string()>& wait_key) {
  StockStore store(inst);
  con.SetColours(0, 7);
  con.ClearScreen();
  con.ShowAt(5, 30, "INVENTORY LIST MENU");
  con.ShowAt(7, 25, "CODE        FUNCTION");
  con.ShowAt(8, 25, "1-       SORTED BY RECORD NUMBER");
  con.ShowAt(9, 25, "2-       SORTED BY STOCK NUMBER");
  con.ShowAt(10, 25, "3-       RETURN TO MENU");
  con.ShowAt(12, 30, "ENTER 1 THROUGH 3");
  std::string key;
  // Other keys are ignored without a message; the loop ends only on one of the three codes.
  do key = wait_key();
  while (key != "1" && key != "2" && key != "3");
  if (key == "3") return;
  // Only code 2 asks for stock-number order, so code 1 is what remains once 3 has returned.
  const bool by_index = key == "2";
  con.MoveCursor(15, 1);
  if (AskListDevice(con, "TO SEND INVENTORY LIST TO PRINTER PRESS <P>", true) ==
      ListDevice::Printer) {
    PrintedList(con, store, by_index);
  } else {
    ScreenList(con, store, by_index);
  }
}

// Lists the items whose stock has fallen to the reorder level, in record-number order. Paper and
// screen share the loop and the ListingDestination and differ in headings, line picture and
// ending.
void ReorderList(Console& con, const Installation& inst) {
  StockStore store(inst);
  con.ClearScreen();
  const ListDevice device = AskListDevice(con, "IF YOU WANT A HARDCOPY PRESS <P>", true);
  const bool printed = device == ListDevice::Printer;
  if (printed) {
    con.PrinterShowLine("                             REORDER LIST");
    con.PrinterShowLine(" ");
    con.PrinterShowLine(" STOCK NO.          DESCRIPTION         INVENTORY QUANITY");
  } else {
    con.SetColours(0, 7);
    con.ClearScreen();
    con.ShowAt(1, 1, "                             REORDER LIST");
    con.ShowAt(3, 1, "STOCK NO.            DESCRIPTION                 INVENTORY QUANITY");
    con.ShowAt(23, 1, "PRESS <RETURN> TO SEE NEXT PAGE    <ESC>APE TO RETURN TO MENU");
  }
  ListingDestination out(con, device,
                         {.entries_per_page = 18, .window_top = 4, .window_bottom = 22});
  if (!printed) con.MoveCursor(4, 1);
  PageRead read(inst.dir);  // the image and the list of its slots: one state of the shop
  const StockImage image(store);
  const std::vector<std::int64_t> slots = ListedSlots(store, image, false);
  // The loop below works from the image and may wait for keys, so the read is closed first.
  read.End();
  for (std::int64_t slot : slots) {
    const StockRecord r = image.ItemAt(slot);
    const float on_hand = image.OnHandQuantity(r);
    // An item exactly at its level is listed: with level 5, a quantity of 5 stays in and 6 is
    // passed over. Passed items never reach EndEntry, so they do not use up any of the 18 entries
    // of a page.
    if (r.ReorderLevel() < on_hand) continue;
    // Paper names the item by its slot, the screen by its stock number.
    if (printed) {
      const std::vector<PictureValue> values = {static_cast<double>(slot), r.Description(),
                                                static_cast<double>(on_hand)};
      // The description field is narrower here than on the screen, so a long description is cut
      // sooner on paper.
      out.Line(FormatPicture("#########       \\                \\         ##########", values));
    } else {
      const std::vector<PictureValue> values = {r.StockNumber(), r.Description(),
                                                static_cast<double>(on_hand)};
      out.Line(FormatPicture(" \\       \\     \\                       \\           ##########",
                             values));
    }
    // False leaves the function straight away, so neither the form feed nor the closing message
    // follows.
    if (!out.EndEntry()) return;
  }
  if (printed) {
    // Paper ends with a page feed before Finish and returns, since the closing message and the key
    // wait belong to the screen.
    con.PrinterShow("\f");
    out.Finish();
    return;
  }
  // The messages go to rows 23 and 24, below the window that ends at row 22, so the window is
  // lifted first.
  out.RestoreWindow();
  // The key hint on this row is longer than the message replacing it, so the whole row is blanked
  // to leave no remains.
  Blank(con, 23, 1, 80);
  con.ShowAt(23, 1, "NO MORE RECORDS");
  con.ShowAt(24, 1, "PRESS RETURN TO CONTINUE");
  con.WaitKey();
}

}  // namespace shelfward
