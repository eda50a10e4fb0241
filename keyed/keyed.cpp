/*
 * Binds the shared chain operations to the customer, stock, purchase, location and component
 * files. Each wrapper builds the file's description from the capacities, adds notices and, for a
 * seek, the key rule, and leaves probing and relinking to keyed/chain.h. A seek takes the key's
 * home slot in `slot` and hands back the found or reserved one; after an add the caller either
 * writes the record there or cancels the reservation. Seeks take a MoveObserver too, because an
 * add may relocate a foreign record.
 */
#include "keyed/keyed.h"

#include "console/bytes.h"
#include "keyed/chain.h"
#include "keyed/layouts.h"

namespace shelfward {

namespace {

ChainHooks CustomerHooks(Console& con, const MoveObserver& moved) {
  ChainHooks hooks;
  // Runs for releases inside a relocation too, so adding a customer can also clear the screen and
  // pause.
  hooks.after_release = [&con] {
    con.ClearScreen();
    con.ShowAt(12, 30, "COMPUTER IS WORKING");
    con.Pause(1);
  };
  hooks.moved = moved;
  return hooks;
}

ChainHooks StockHooks(Console* con, const MoveObserver& moved) {
  ChainHooks hooks;
  if (con) hooks.relocating_from_inside = [con] { con->ShowLine("GETTING STOCKS"); };
  hooks.moved = moved;
  return hooks;
}

}  // namespace

SeekResult SeekCustomerSlot(Console& con, RecordFile& customers, const Capacities& caps,
                            std::string_view first, std::string_view last, double phone,
                            std::int64_t& slot, SeekMode mode, const MoveObserver& moved) {
  namespace cl = customer_layout;
  KeyMatch matches;
  // An empty last name selects the telephone key, and `first` is then ignored. Whole numbers such
  // as 2125551234 are exact in a double, so == is enough.
  if (last.empty()) {
    matches = [phone](ConstBytes r) { return GetDouble(r, cl::kPhone) == phone; };
  } else {
    // Only the stored names are trimmed: stored "  SMITH" matches "SMITH", but an argument with
    // outer blanks matches nothing.
    matches = [first, last](ConstBytes r) {
      return Trim(GetText(r, cl::kLastName, cl::kLastNameWidth)) == last &&
             Trim(GetText(r, cl::kFirstName, cl::kFirstNameWidth)) == first;
    };
  }
  return SeekSlot(customers, CustomerKeyedFile(caps), matches, slot, mode,
                  CustomerHooks(con, moved));
}

void ReleaseCustomerSlot(Console& con, RecordFile& customers, const Capacities& caps,
                         std::int64_t slot, SeekMode mode, const MoveObserver& moved) {
  ReleaseSlot(customers, CustomerKeyedFile(caps), slot, mode, CustomerHooks(con, moved));
}

void CancelCustomerReservation(RecordFile& customers, const Capacities& caps, std::int64_t slot) {
  CancelReservation(customers, CustomerKeyedFile(caps), slot);
}

SeekResult SeekStockSlot(Console& con, RecordFile& stock, const Capacities& caps,
                         std::string_view stock_number, std::int64_t& slot, SeekMode mode,
                         std::span<std::uint8_t> record, const MoveObserver& moved) {
  namespace sl = stock_layout;
  // Only the sought number is upper-cased: "abc-12" finds a stored "ABC-12", while a stored
  // "abc-12" would never match.
  const std::string wanted = UpperCase(stock_number);
  KeyMatch matches = [&wanted](ConstBytes r) {
    return TrimRight(GetText(r, sl::kStockNumber, sl::kStockNumberWidth)) == wanted;
  };
  return SeekSlot(stock, StockKeyedFile(caps), matches, slot, mode, StockHooks(&con, moved),
                  record);
}

void ReleaseStockSlot(RecordFile& stock, const Capacities& caps, std::int64_t slot, SeekMode mode,
                      const MoveObserver& moved) {
  // No console is needed: the stock notice belongs to relocation, which a plain release doesn't
  // perform.
  ReleaseSlot(stock, StockKeyedFile(caps), slot, mode, StockHooks(nullptr, moved));
}

void CancelStockReservation(RecordFile& stock, const Capacities& caps, std::int64_t slot) {
  CancelReservation(stock, StockKeyedFile(caps), slot);
}

void ReleasePurchaseRecord(RecordFile& purchases, RecordFile& stock, const Capacities& caps,
                           std::int64_t record, SeekMode mode, std::int64_t owner_slot,
                           std::span<std::uint8_t> owner, const MoveObserver& moved) {
  const ChainOwner item{
      &stock, caps.StockSlots, owner_slot, stock_layout::kPurchaseFlag, stock_layout::kPurchaseHead,
      owner};
  ChainHooks hooks;
  hooks.moved = moved;
  // With mode Add, a released tail's predecessor still points at the freed record, and the caller
  // must re-point it.
  ReleaseSlot(purchases, PurchaseKeyedFile(caps), record, mode, hooks, &item);
}

void ReleaseLocationRecord(RecordFile& locations, RecordFile& stock, const Capacities& caps,
                           std::int64_t record, std::int64_t owner_slot,
                           std::span<std::uint8_t> owner, const MoveObserver& moved) {
  const ChainOwner item{
      &stock, caps.StockSlots, owner_slot, stock_layout::kLocationFlag, stock_layout::kLocationHead,
      owner};
  ChainHooks hooks;
  hooks.moved = moved;
  ReleaseSlot(locations, LocationKeyedFile(caps), record, SeekMode::Other, hooks, &item);
}

void ReleaseComponentRecord(RecordFile& components, const Capacities& caps, std::int64_t record,
                            const MoveObserver& moved) {
  ChainHooks hooks;
  hooks.moved = moved;
  // Without an owner, releasing the last component leaves the stock record's flag and head
  // unchanged.
  ReleaseSlot(components, ComponentKeyedFile(caps), record, SeekMode::Other, hooks);
}

}  // namespace shelfward
