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

constexpr float kNoDateYet = 999999;

// The lot a deduction takes from first: the smallest date number above 0 and below 999999,
// the earlier one in the chain on equal dates; nothing when no lot has a usable date.
std::optional<Lot> FirstLot(const StockStore& store, const StockRecord& item) {
  float smallest = kNoDateYet;
  std::optional<Lot> chosen;
  for (const Lot& lot : store.Lots(item)) {
    const float date = lot.data.PurchaseDate();
    if (date > 0 && date < smallest) {
      smallest = date;
      chosen = lot;
    }
  }
  return chosen;
}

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

}  // namespace

void DeductFromLots(StockStore& store, std::int64_t slot, StockRecord& item, float q) {
  // Every pass removes a lot or ends the deduction, so the passes are bounded by the lots.
  while (q > 0) {
    const std::optional<Lot> chosen = FirstLot(store, item);
    if (!chosen) return;  // no lots, or none with a usable date number

    float left = chosen->data.PurchaseQuantity();
    if (q >= left) {
      q -= left;
      left = 0;
    } else {
      left -= q;
      q = 0;
    }
    if (left == 0) {
      store.ReleaseLot(slot, chosen->record);
      item = store.ItemAt(slot);
    } else {
      store.SetLotQuantity(chosen->record, left);
    }
  }
}

void TakeBack(StockStore& store, std::int64_t slot, const StockRecord& item, float q,
              float unit_cost, float date) {
  if (const std::optional<Lot> lot = FirstLot(store, item)) {
    store.SetLotQuantity(lot->record, lot->data.PurchaseQuantity() + q);
    return;
  }
  const std::string number = TrimRight(item.StockNumber());
  if (store.AddLot(slot, number, date, q, unit_cost) == StoreResult::FileFull)
    throw DiskError("PURCHASE.DAT is full: the goods taken back of " + number +
                    " have no lot to go into");
}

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
    StockRecord item = store.ItemAt(m.slot);
    if (m.net > 0) {
      DeductFromLots(store, m.slot, item, m.net);
    } else if (m.net < 0) {
      const double cost = m.back > 0 ? m.refund / m.back : 0;
      TakeBack(store, m.slot, item, -m.net, static_cast<float>(cost), date);
    }
  }
  op.Commit();
}

}  // namespace shelfward
