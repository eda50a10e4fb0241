// INVOICE.DAT and INVOICE.INI: the invoice store of the point of sale and its counter.
//
// INVOICE.INI holds the number of the last invoice issued as one line in number-to-text form
// (" 1001"). A closed sale takes the counter plus 1, stores its InvoiceRecord in the lowest free
// record of INVOICE.DAT and writes the new counter back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ledger/invoice_record.h"
#include "ledger/settings.h"  // INVOICE.INI: ReadStoredInvoiceCounter, WriteInvoiceCounter
#include "store/capacities.h"
#include "store/files.h"

namespace shelfward {

inline constexpr std::string_view kInvoiceFileName = "INVOICE.DAT";

// The date of a sale as a number: the system date "mm-dd-yyyy" read as mmddyyyy, so a leading
// zero of the month disappears (03-07-2026 gives 3072026).
double SaleDateNumber(std::string_view today);

// The first free record of INVOICE.DAT (1..InvoiceSlots), 0 when every record holds an invoice.
// The records in use run unbroken from record 1 (a sale takes the lowest free record and none is
// ever freed), so it is found by a binary search over that run, about log2(InvoiceSlots) reads.
// In a damaged file with a free record before one in use (what `setup --check` reports as a gap)
// it is a free record that follows one in use, not necessarily the lowest: no invoice is ever
// overwritten.
std::int64_t FirstFreeInvoice(const RecordFile& invoices, const Capacities& caps);

// The invoice counter at the start of a visit: the number INVOICE.INI holds (its first item; no
// digits read as 0), raised to the InvoiceNumber of the last record in use (the highest, as
// numbers grow by one per invoice) when that is higher, so a counter file that was put back or
// lost never hands out a number twice. FileNotFound when INVOICE.INI is missing.
float ReadInvoiceCounter(const DataDir& dir, const RecordFile& invoices, const Capacities& caps);

// What the invoice record of a closed sale is made of.
struct InvoiceData {
  float counter = 0;         // the number of this invoice (rounded when stored)
  std::string today;         // the system date "mm-dd-yyyy"
  double customer_kind = 0;  // 0 cash, 1 by name, else the telephone number
  std::int16_t customer_slot = 0;
  std::string first_name, last_name;
  float grand_total = 0;
};

// "FIRST LAST" with each name trimmed and one blank between (just the first name when the last
// is empty), as the invoice stores and prints it.
std::string JoinedName(std::string_view first, std::string_view last);

// Stores the invoice in the first free record (FirstFreeInvoice); the reserved bytes keep what
// they held. Returns the record used, or 0 when every record holds an
// invoice (nothing is written then). Runs inside an operation scope of its own, which joins the
// caller's.
std::int64_t StoreInvoice(const DataDir& dir, RecordFile& invoices, const Capacities& caps,
                          const InvoiceData& sale);

}  // namespace shelfward
