// What the point of sale reads of the stock side: the item, its purchase lots and, for an
// assembly, its components.
#pragma once

#include <cstdint>
#include <vector>

#include "console/files.h"
#include "stock/stock_records.h"

namespace shelfward {

// The three stock files of a sale, open for their records. FileNotFound when one is missing.
struct SaleStockFiles {
  RecordFile stock;
  RecordFile purchases;
  RecordFile components;
};
SaleStockFiles OpenSaleStockFiles(const DataDir& dir);

// Record numbers of the item's lots in chain order, from PurchaseHead (none when it is 0).
// DamagedFile for a link outside the file or a chain longer than the file.
std::vector<std::int64_t> LotRecords(const RecordFile& purchases, const StockRecord& item);

// The sum of the quantities of the item's lots; 0 when PurchaseFlag says it has none.
float LotsOnHand(const RecordFile& purchases, const StockRecord& item);

// The used component records of an assembly in chain order, from ComponentHead: the walk ends
// at a free record or after one whose NextFlag is 254. Every component is returned, up to the
// 18 an assembly may have and beyond. DamagedFile as for the lots.
std::vector<ComponentRecord> AssemblyComponents(const RecordFile& components,
                                                const StockRecord& assembly);

}  // namespace shelfward
