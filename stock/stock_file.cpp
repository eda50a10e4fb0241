/*
 * Fits the general keyed-file operations to STOCK.DAT and to the purchase, location and component
 * chains of its items. The functions keep no state: the caller passes the open files and the
 * capacities, a KeyedFile is built from these for the call, and SeekSlot, ReleaseSlot or
 * CancelReservation does the work. An add reserves its slot through SeekStockSlot, and
 * CancelStockReservation takes the reservation back when the record is not to be written.
 */
#include "stock/stock_file.h"

#include <string>

#include "values/bytes.h"

namespace shelfward {
namespace {

// Leaves relocating_from_inside unset, so a caller that wants that notice adds it to the result,
// as SeekStockSlot does.
ChainHooks Follow(const MoveObserver& moved) {
  ChainHooks hooks;
  hooks.moved = moved;
  return hooks;
}

// The item at `slot` of STOCK.DAT as the owner of one of its chains (flag and head offsets).
ChainOwner Item(RecordFile& stock, const Capacities& caps, std::int64_t slot, std::size_t flag,
                std::size_t head, std::span<std::uint8_t> copy) {
  return {&kStockChain, &stock, caps.StockSlots, slot, flag, head, copy};
}

}  // namespace

KeyedFile StockKeyedFile(const Capacities& caps) {
  return {&kStockChain, caps.StockSlots, caps.StockSlots, caps.StockSlots, true};
}

KeyedFile PurchaseKeyedFile(const Capacities& caps) {
  return {&kPurchaseChain, caps.PurchaseSlots, caps.PurchaseSlots, caps.PurchaseSlots, false};
}

KeyedFile LocationKeyedFile(const Capacities& caps) {
  return {&kLocationChain, caps.LocationSlots, caps.LocationSlots, caps.LocationSlots, false};
}

KeyedFile ComponentKeyedFile(const Capacities& caps) {
  return {&kComponentChain, caps.ComponentSlots, caps.ComponentSlots, caps.ComponentSlots, false};
}

SeekResult SeekStockSlot(RecordFile& stock, const Capacities& caps, std::string_view stock_number,
                         std::int64_t& slot, SeekMode mode, std::span<std::uint8_t> record,
                         const MoveObserver& moved,
                         const std::function<void()>& moving_from_inside) {
  // The typed side is upper-cased and the stored side loses its trailing blanks: "abc-12" finds a
  // blank-padded ABC-12, while ABC-1 does not, because whole numbers are compared.
  const std::string wanted = UpperCase(stock_number);
  // Holds `wanted` by reference, so the predicate must not outlive this call.
  KeyMatch matches = [&wanted](ConstBytes r) {
    return TrimRight(GetText(r, StockRecord::kStockNumber, StockRecord::kStockNumberWidth)) ==
           wanted;
  };
  ChainHooks hooks = Follow(moved);
  hooks.relocating_from_inside = moving_from_inside;
  return SeekSlot(stock, StockKeyedFile(caps), matches, slot, mode, hooks, record);
}

void ReleaseStockSlot(RecordFile& stock, const Capacities& caps, std::int64_t slot, SeekMode mode,
                      const MoveObserver& moved) {
  ReleaseSlot(stock, StockKeyedFile(caps), slot, mode, Follow(moved));
}

void CancelStockReservation(RecordFile& stock, const Capacities& caps, std::int64_t slot) {
  CancelReservation(stock, StockKeyedFile(caps), slot);
}

void ReleasePurchaseRecord(RecordFile& purchases, RecordFile& stock, const Capacities& caps,
                           std::int64_t record, SeekMode mode, std::int64_t owner_slot,
                           std::span<std::uint8_t> owner, const MoveObserver& moved) {
  // The flag and head offsets choose which of the item's chains is marked empty when its last
  // record goes.
  const ChainOwner item =
      Item(stock, caps, owner_slot, StockRecord::kPurchaseFlag, StockRecord::kPurchaseHead, owner);
  ReleaseSlot(purchases, PurchaseKeyedFile(caps), record, mode, Follow(moved), &item);
}

void ReleaseLocationRecord(RecordFile& locations, RecordFile& stock, const Capacities& caps,
                           std::int64_t record, std::int64_t owner_slot,
                           std::span<std::uint8_t> owner, const MoveObserver& moved) {
  const ChainOwner item =
      Item(stock, caps, owner_slot, StockRecord::kLocationFlag, StockRecord::kLocationHead, owner);
  // The mode is fixed at Other, so a released tail also has its predecessor's link cleared; only
  // the purchase release lets its caller choose Add.
  ReleaseSlot(locations, LocationKeyedFile(caps), record, SeekMode::Other, Follow(moved), &item);
}

void ReleaseComponentRecord(RecordFile& components, const Capacities& caps, std::int64_t record,
                            const MoveObserver& moved) {
  ReleaseSlot(components, ComponentKeyedFile(caps), record, SeekMode::Other, Follow(moved));
}

}  // namespace shelfward
