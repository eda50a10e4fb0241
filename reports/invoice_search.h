// The invoice searches of the sales-report menu: every invoice or one by its number, the
// invoices of one day, and the invoices of one customer by name, shown on the screen. They read
// INVOICE.DAT and, for the names of customers on file, CUSTOMER.DAT; both are opened for
// reading only. The used invoices run from record 1 to the first free record.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "store/files.h"

namespace shelfward {

// The date of an invoice as mm/dd/yyyy from its date number mmddyyyy (3072026 gives
// 03/07/2026, 11302026 gives 11/30/2026).
std::string InvoiceDateText(double sale_date);

// The date number a typed date asks for: the value of its characters 1 and 2, 4 and 5 and its
// last four characters put together (03/07/2026 gives 3072026; 3/7/2026 gives 3).
double WantedDateNumber(std::string_view date_text);

void InvoicesByNumber(Console& con, const Installation& inst);
void InvoicesByDate(Console& con, const Installation& inst);
void InvoicesByName(Console& con, const Installation& inst);

}  // namespace shelfward
