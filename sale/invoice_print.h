// The printed invoice: the customer's copy of a closed sale, line by line on the printer.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "sale/sale.h"

namespace shelfward {

// Every line of the printout, the closing form feed included.
std::vector<std::string> InvoiceLines(const Sale& sale, const Company& company);

// Prints the invoice as one printout (a printer that is not ready: try again or skip);
// returns whether it went through. The sale's tax number is set to a blank afterwards.
bool PrintInvoice(Console& con, Sale& sale, const Company& company);

}  // namespace shelfward
