// The settings files of the sales, each read and written here and nowhere else. Each is one
// line ended by CR LF, replaced whole inside an operation scope (joining the caller's):
//
//   FILE         HOLDS                                              AS INSTALLED
//   TAX.INI      the sales tax rate in number-to-text form          " .06"
//   SALES.INI    the year whose year sales file is in use           the year of the setup
//   INVOICE.INI  the number of the last invoice issued, number-to-  " 0"
//                text form (ledger/invoice_file.h keeps the counter)
#pragma once

#include <string>
#include <string_view>

#include "store/files.h"

namespace shelfward {

inline constexpr std::string_view kTaxRateFile = "TAX.INI";
inline constexpr std::string_view kSalesYearFile = "SALES.INI";
inline constexpr std::string_view kInvoiceCounterFile = "INVOICE.INI";

// The line each holds in a fresh installation.
inline constexpr std::string_view kInstalledTaxRate = " .06";
inline constexpr std::string_view kInstalledInvoiceCounter = " 0";

// The tax rate, read as numeric input reads it: blank lines are passed over, the first item of
// the first line with anything on it is the rate. InputPastEnd when there is none (the program
// stops rather than go on with a rate of 0); FileNotFound when TAX.INI is missing.
float ReadTaxRate(const DataDir& dir);
// Replaces TAX.INI by the rate in number-to-text form.
void WriteTaxRate(const DataDir& dir, float rate);

// The year text SALES.INI holds (its first item). FileNotFound when it is missing.
std::string ReadSalesYear(const DataDir& dir);
// Replaces SALES.INI by `year`, as given.
void WriteSalesYear(const DataDir& dir, std::string_view year);

// The number INVOICE.INI holds (its first item; no digits read as 0), as stored: the point of
// sale raises it to the highest invoice stored (ledger/invoice_file.h). FileNotFound when
// INVOICE.INI is missing.
float ReadStoredInvoiceCounter(const DataDir& dir);
// Replaces INVOICE.INI by the counter in number-to-text form (a failed close of a sale, whose
// operation this joins, puts the old counter back).
void WriteInvoiceCounter(const DataDir& dir, float counter);

}  // namespace shelfward
