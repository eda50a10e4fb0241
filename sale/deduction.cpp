#include "sale/deduction.h"

#include "console/operation.h"
#include "keyed/keyed.h"

namespace shelfward {
namespace {

constexpr float kNoDateYet = 999999;

}  // namespace

void DeductFromLots(const DataDir& dir, SaleStockFiles& files, const Capacities& caps,
                    std::int64_t slot, StockRecord& item, float q) {
  OperationScope op(dir, {&files.stock, &files.purchases});
  // Every pass removes a lot or ends the deduction, so the passes are bounded by the lots.
  while (q != 0) {
    float smallest = kNoDateYet;
    std::int64_t chosen = 0;
    PurchaseRecord lot;
    for (std::int64_t n : LotRecords(files.purchases, item)) {
      const auto candidate = files.purchases.Get<PurchaseRecord>(n);
      const float date = candidate.PurchaseDate();
      if (date > 0 && date < smallest) {
        smallest = date;
        chosen = n;
        lot = candidate;
      }
    }
    if (chosen == 0) break;  // no lots, or none with a usable date number

    float left = lot.PurchaseQuantity();
    if (q >= left) {
      q -= left;
      left = 0;
    } else {
      left -= q;
      q = 0;
    }
    if (left == 0) {
      ReleasePurchaseRecord(files.purchases, files.stock, caps, chosen, SeekMode::Other, slot,
                            item.span());
    } else {
      lot.SetPurchaseQuantity(left);
      files.purchases.Put(chosen, lot);
    }
    if (q <= 0) break;
  }
  op.Commit();
}

void DeductSaleLines(const DataDir& dir, SaleStockFiles& files, const Capacities& caps,
                     std::span<const SaleLine> lines) {
  OperationScope op(dir, {&files.stock, &files.purchases});
  for (const SaleLine& line : lines) {
    auto item = files.stock.Get<StockRecord>(line.item_slot);
    if (item.AssemblyFlag() == 254) {
      DeductFromLots(dir, files, caps, line.item_slot, item, line.quantity);
    } else if (item.AssemblyFlag() == 0) {
      for (const ComponentRecord& c : AssemblyComponents(files.components, item)) {
        const std::int64_t part_slot = c.ComponentSlotNumber();
        auto part = files.stock.Get<StockRecord>(part_slot);
        DeductFromLots(dir, files, caps, part_slot, part, c.QuantityRequired() * line.quantity);
      }
    }
  }
  op.Commit();
}

}  // namespace shelfward
