/*
 * Takes sold quantities out of purchase lots, one lot per pass. DeductSaleLines picks the item or
 * its components for each line and hands each to DeductFromLots, all within one operation.
 */
#include "sale/deduction.h"

#include "console/operation.h"

namespace shelfward {
namespace {

constexpr float kNoDateYet = 999999;

}  // namespace

void DeductFromLots(StockStore& store, std::int64_t slot, StockRecord& item, float q) {
  // Every pass removes a lot or ends the deduction, so the passes are bounded by the lots.
  while (q != 0) {
    float smallest = kNoDateYet;
    const Lot* chosen = nullptr;
    // Read again on each pass because a release changes the chain; `chosen` points into this
    // vector.
    const std::vector<Lot> lots = store.Lots(item);
    for (const Lot& lot : lots) {
      const float date = lot.data.PurchaseDate();
      // The strict comparison keeps the earlier lot on equal dates and passes over 999999.
      if (date > 0 && date < smallest) {
        smallest = date;
        chosen = &lot;
      }
    }
    if (chosen == nullptr) return;  // no lots, or none with a usable date number

    float left = chosen->data.PurchaseQuantity();
    if (q >= left) {
      q -= left;
      left = 0;
    } else {
      // A negative q lands here too: 10 - (-4) leaves 14.
      left -= q;
      q = 0;
    }
    if (left == 0) {
      store.ReleaseLot(slot, chosen->record);
      // The release may have changed the item's record, so the caller's copy is refreshed before
      // the next pass.
      item = store.ItemAt(slot);
    } else {
      store.SetLotQuantity(chosen->record, left);
    }
    if (q <= 0) return;
  }
}

void DeductSaleLines(const DataDir& dir, StockStore& store, std::span<const SaleLine> lines) {
  OperationScope op(dir, {});
  for (const SaleLine& line : lines) {
    StockRecord item = store.ItemAt(line.item_slot);
    if (item.AssemblyFlag() == 254) {
      DeductFromLots(store, line.item_slot, item, line.quantity);
    } else if (item.AssemblyFlag() == 0) {
      for (const Part& p : store.Components(item)) {
        const std::int64_t part_slot = p.data.ComponentSlotNumber();
        StockRecord part = store.ItemAt(part_slot);
        DeductFromLots(store, part_slot, part, p.data.QuantityRequired() * line.quantity);
      }
    }
  }
  op.Commit();
}

}  // namespace shelfward
