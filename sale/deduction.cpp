#include "sale/deduction.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "store/operation.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

// What the lines of one sale do to one item: the net quantity taken, and of the goods taken
// back their quantity and the refund they were given.
struct Movement {
  std::int64_t slot;
  float net = 0;
  float back = 0;
  double refund = 0;
};

void Note(std::vector<Movement>& moves, std::int64_t slot, float q, double refund) {
  auto it = std::find_if(moves.begin(), moves.end(),
                         [slot](const Movement& m) { return m.slot == slot; });
  if (it == moves.end()) it = moves.insert(moves.end(), Movement{slot});
  it->net += q;
  if (q < 0) {
    it->back -= q;
    it->refund += refund;
  }
}

// Puts q (above 0) taken back on hand: into the lot a deduction would take from first, or,
// when the item has no such lot, into a new lot of q dated `date` (mmddyy) at `unit_cost`.
// DiskError when PURCHASE.DAT has no free record for that lot (the goods would be lost).
void TakeBack(StockStore& store, std::int64_t slot, const StockRecord& item, float q,
              float unit_cost, float date) {
  if (const std::optional<Lot> lot = store.OldestLot(item)) {
    store.SetLotQuantity(lot->record, lot->data.PurchaseQuantity() + q);
    return;
  }
  const std::string number = TrimRight(item.StockNumber());
  if (store.AddLot(slot, number, date, q, unit_cost) == StoreResult::FileFull)
    throw DiskError("PURCHASE.DAT is full: the goods taken back of " + number +
                    " have no lot to go into");
}

}  // namespace

void DeductSaleLines(const DataDir& dir, StockStore& store, std::span<const SaleLine> lines,
                     std::string_view today) {
  std::vector<Movement> moves;
  for (const SaleLine& line : lines) {
    const StockRecord item = store.ItemAt(line.item_slot);
    const double refund = -double{line.line_total};
    if (item.IsPlainItem()) {
      Note(moves, line.item_slot, line.quantity, refund);
    } else if (item.IsAssembly()) {
      struct Need {
        std::int64_t slot;
        float q;
      };
      std::vector<Need> needs;
      double units = 0;
      for (const Part& p : store.Components(item)) {
        if (!store.ComponentItem(p.data)) continue;
        needs.push_back({p.data.ComponentSlotNumber(), p.data.QuantityRequired() * line.quantity});
        units += needs.back().q;
      }
      for (const Need& n : needs) Note(moves, n.slot, n.q, units != 0 ? refund * n.q / units : 0);
    }
  }

  const float date = PurchaseDateNumber(today);
  OperationScope op(dir, {});
  for (const Movement& m : moves) {
    const StockRecord item = store.ItemAt(m.slot);
    // Checked again inside the operation: what another till sold since the line was entered is
    // a shortage like any other, and nothing is taken below zero.
    if (m.net > 0) {
      const float on_hand = store.OnHandQuantity(item);
      if (m.net > on_hand)
        throw NotEnoughInventory("NOT ENOUGH INVENTORY- " + SingleToText(on_hand) +
                                 " IS AVAILABLE OF " + TrimRight(item.StockNumber()));
    }
  }
  for (const Movement& m : moves) {
    if (m.net > 0) {
      store.TakeFromLots(m.slot, m.net);
    } else if (m.net < 0) {
      const StockRecord item = store.ItemAt(m.slot);
      const double cost = m.back > 0 ? m.refund / m.back : 0;
      TakeBack(store, m.slot, item, -m.net, static_cast<float>(cost), date);
    }
  }
  op.Commit();
}

}  // namespace shelfward
