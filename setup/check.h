// The integrity check of an installation (`setup --check [--repair] [DIR]`).
//
// CheckInstallation reads every file of the data folder and reports each broken rule as one
// plain line "FILE: what is wrong":
// - files: every pre-formatted file present with exactly its capacity of records; the editors'
//   own files (SALESMAN.DAT, COMPANY.DAT) and STOCK.INX (keepbook makes it) may be missing; the
//   settings and menu files present; no journal of an interrupted operation left behind;
// - the five keyed files: links inside the file, symmetric and agreeing with their flags; in
//   CUSTOMER.DAT and STOCK.DAT every chain head in its home slot and every member carrying it;
//   every used record of PURCHASE.DAT, LOCATE.DAT and UNIT.DAT reached by exactly one item's
//   chain, whose lots and locations name that item back;
// - the six customer indexes: header count equal to the last used entry, entries packed, each
//   naming a customer in use with that customer's key, no two naming one customer, every
//   customer with its entry, an index marked sorted in order;
// - STOCK.INX: entries packed, none leading to an item of another stock number, no two leading
//   to one item, every item with its entry while the index has room;
// - INVOICE.DAT used from record 1 up without gaps, no invoice number twice, and the counter in
//   INVOICE.INI at least the highest stored number.
//
// RepairInstallation mends what can be mended from the records, as one operation (all or
// nothing): a used record of CUSTOMER.DAT or STOCK.DAT that no chain reaches and whose
// key is stored in its chain is a duplicate and is freed; each index with findings is rebuilt
// from the records; a counter below the highest stored invoice number is raised to it. What it
// cannot mend (a broken chain, a lot no item reaches) it leaves for the check to report.
#pragma once

#include <string>
#include <vector>

#include "customers/customer_record.h"
#include "store/capacities.h"
#include "store/files.h"

namespace shelfward {

// The findings, in file order; empty for a sound installation. DiskError when a file that is
// there cannot be read.
std::vector<std::string> CheckInstallation(const DataDir& dir, const Capacities& caps);

// What it changed, one line each; empty when nothing needed mending. The caller holds the
// folder and has rolled back a journal left behind.
std::vector<std::string> RepairInstallation(const DataDir& dir, const Capacities& caps);

// Rewrites a customer index from CUSTOMER.DAT: an entry per customer in slot order, unsorted,
// as far as the index has room. Returns the line that says what it did.
std::string RebuildCustomerIndex(const RecordFile& customers, RecordFile& index,
                                 CustomerIndexKind kind);

}  // namespace shelfward
