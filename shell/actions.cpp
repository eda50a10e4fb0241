/*
 * Turns a menu key into a call of one customer, stock or sales screen, which runs to its end
 * before the action returns. The result steers the menu loop: true makes it draw the menu again,
 * false leaves the screen alone and waits for another key. StockAction alone catches DamagedFile,
 * so damage found in a stock screen leads back to the menu; from the other actions that exception
 * passes to the caller.
 */
#include "shell/actions.h"

#include "customers/customer_entry.h"
#include "customers/customer_list.h"
#include "reports/invoice_search.h"
#include "reports/sales_reports.h"
#include "sale/point_of_sale.h"
#include "shell/menus.h"
#include "stock/stock_dialogs.h"
#include "values/errors.h"

namespace shelfward {

bool CustomerAction(Console& con, const Installation& inst, std::string_view key) {
  if (key.size() != 1) return false;
  switch (key[0]) {
    case '1':
      CustomerEntry(con, inst, EntryMode::Add);
      return true;
    case '2':
      CustomerEntry(con, inst, EntryMode::Change);
      return true;
    case '3':
      CustomerEntry(con, inst, EntryMode::Delete);
      return true;
    case '4':
      CustomerList(con, inst, CustomerListKind::ByNumber);
      return true;
    case '5':
      CustomerList(con, inst, CustomerListKind::ByName);
      return true;
    case '6':
      CustomerList(con, inst, CustomerListKind::ByTelephone);
      return true;
    case '7':
      CustomerList(con, inst, CustomerListKind::ByState);
      return true;
    case '8':
      CustomerList(con, inst, CustomerListKind::ByZipCode);
      return true;
    default:
      return false;
  }
}

bool StockAction(Console& con, const Installation& inst, RecordFile&, std::string_view key) {
  // An empty key stops at the size test, before key[0] is read. The range test keeps out keys the
  // switch has no case for, which would otherwise count as an action that ran.
  if (key.size() != 1 || key[0] < '1' || key[0] > '6') return false;
  try {
    switch (key[0]) {
      case '1':
        StockMaintenance(con, inst, EntryMode::Add);
        break;
      case '2':
        StockMaintenance(con, inst, EntryMode::Change);
        break;
      case '3':
        StockMaintenance(con, inst, EntryMode::Delete);
        break;
      case '4':
        // The list menu gets its key wait as a callback, with the date at row 18, column 20 and
        // the time at row 18, column 50.
        InventoryListMenu(con, inst, [&con] { return WaitMenuKey(con, {18, 20, 18, 50}); });
        break;
      case '5':
        ReorderList(con, inst);
        break;
      case '6':
        InventorySummary(con, inst);
        break;
    }
  } catch (const DamagedFile& damage) {
    // The operation under way has been rolled back; the clerk is told and the menu returns.
    con.SetWindow(1, 24);
    con.ClearScreen();
    con.ShowAt(10, 1, "THE STOCK FILES ARE DAMAGED - THE CHANGE UNDER WAY WAS NOT MADE");
    con.MoveCursor(12, 1);
    con.ShowLine(damage.what());
    con.ShowLine();
    con.AskLine("PRESS RETURN TO CONTINUE", false);
  }
  // Also reached after the damage message, so the menu is drawn over it.
  return true;
}

bool SalesAction(Console& con, const Installation& inst, std::string_view key) {
  if (key.size() != 1) return false;
  switch (key[0]) {
    case '1':
      DailySalesReport(con, inst);
      return true;
    case '2':
      MonthlySalesReport(con, inst);
      return true;
    case '3':
      YearlySalesReport(con, inst);
      return true;
    case '4':
      InvoicesByNumber(con, inst);
      return true;
    case '5':
      InvoicesByDate(con, inst);
      return true;
    case '6':
      InvoicesByName(con, inst);
      return true;
    default:
      return false;
  }
}

bool PointOfSale(Console& con, const Installation& inst, float& tax_rate) {
  SaleVisit(con, inst, tax_rate);
  return true;
}

}  // namespace shelfward
