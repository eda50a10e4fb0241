/*
 * Follows the record chains that tie a stock item to its purchase lots and an assembly to its
 * components. Each walk starts at a head slot in the stock record and passes every link through
 * CheckLink before reading the record, so a damaged file ends in an exception, not a bad read or
 * an endless loop.
 */
#include "sale/sale_stock.h"

#include <string>

#include "console/errors.h"

namespace shelfward {
namespace {

void CheckLink(const RecordFile& file, std::int64_t n, std::size_t steps) {
  if (n < 1 || n > file.Count())
    throw DamagedFile(file.name() + ": a chain leads to record " + std::to_string(n) +
                      ", outside the file");
  // A chain without repeats visits each record at most once, so in a file of 3 records a fourth
  // step proves a loop.
  if (steps > static_cast<std::size_t>(file.Count()))
    throw DamagedFile(file.name() + ": a chain is longer than the file (a loop)");
}

}  // namespace

SaleStockFiles OpenSaleStockFiles(const DataDir& dir) {
  return {dir.OpenRecords("STOCK.DAT", StockRecord::kLength),
          dir.OpenRecords("PURCHASE.DAT", PurchaseRecord::kLength),
          dir.OpenRecords("UNIT.DAT", ComponentRecord::kLength)};
}

std::vector<std::int64_t> LotRecords(const RecordFile& purchases, const StockRecord& item) {
  std::vector<std::int64_t> lots;
  std::int64_t n = item.PurchaseHeadSlot();
  if (n == 0) return lots;
  for (;;) {
    CheckLink(purchases, n, lots.size() + 1);
    lots.push_back(n);
    const auto lot = purchases.Get<PurchaseRecord>(n);
    if (lot.NextFlag() == 254) return lots;
    // A link of 0 does not end the chain here; CheckLink rejects it on the next pass.
    n = lot.NextSlot();
  }
}

float LotsOnHand(const RecordFile& purchases, const StockRecord& item) {
  // The flag is tested first because LotRecords looks only at the head slot.
  if (item.PurchaseFlag() == 254) return 0;
  float sum = 0;
  for (std::int64_t n : LotRecords(purchases, item))
    sum += purchases.Get<PurchaseRecord>(n).PurchaseQuantity();
  return sum;
}

std::vector<ComponentRecord> AssemblyComponents(const RecordFile& components,
                                                const StockRecord& assembly) {
  std::vector<ComponentRecord> found;
  std::int64_t n = assembly.ComponentHeadSlot();
  if (n == 0) return found;
  for (std::size_t steps = 1;; ++steps) {
    CheckLink(components, n, steps);
    const auto c = components.Get<ComponentRecord>(n);
    // A free record ends the walk without being added.
    if (c.Status() == 254) return found;
    found.push_back(c);
    if (c.NextFlag() == 254) return found;
    n = c.NextSlot();
  }
}

}  // namespace shelfward
