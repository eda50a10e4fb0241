// The close of a sale as one operation: the lines out of the lots, the invoice stored, the
// counter written to INVOICE.INI and the day's totals grown in the year file. A failure at any
// write puts every file back as it was before the close.
#pragma once

#include <cstdint>
#include <string_view>

#include "ledger/day_totals.h"
#include "sale/sale.h"
#include "stock/stock_store.h"
#include "store/files.h"

namespace shelfward {

struct ClosedSale {
  std::int64_t invoice_record = 0;  // where the invoice went; 0 when INVOICE.DAT was full
  // The sale's number: its own, or the one after the last number INVOICE.INI holds when another
  // till used that meanwhile.
  float invoice_number = 0;
};

// Closes `sale` (numbered, its totals counted) for `customer` on the date `today`. The sale is
// added to the totals stored in the record of `today` itself (a visit that runs past midnight
// starts the new day from its own record, in the new year's file when the year changed; that
// file is created whole when it is missing). On success `day` holds that record's new totals.
// DiskError or DamagedFile from any write (nothing changed then, `day` included, but for a
// year file just created, which stays with every day empty); FileNotFound when a file of the
// close is missing. NotEnoughInventory (nothing changed) when the lots no longer hold a line's
// goods (another till sold them meanwhile).
ClosedSale CloseSale(const Installation& inst, StockStore& store, RecordFile& invoices,
                     const Sale& sale, std::string_view today, DayTotals& day);

}  // namespace shelfward
