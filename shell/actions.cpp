#include "shell/actions.h"

#include "customers/customer_entry.h"
#include "customers/customer_list.h"
#include "reports/invoice_search.h"
#include "reports/sales_reports.h"
#include "sale/point_of_sale.h"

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

// The stock and point-of-sale actions are not part of this program yet: their keys act as keys
// in no row of the menus' tables.

bool StockAction(Console&, const Installation&, RecordFile&, std::string_view) { return false; }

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
