// STOCK.DAT and the three chains an item owns (PURCHASE.DAT, LOCATE.DAT, UNIT.DAT) as keyed
// files: their chain descriptions, built from the record types' own offsets and empty images in
// stock_records.h, and the keyed operations on them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "keyed/chain.h"
#include "keyed/keyed.h"
#include "keyed/layouts.h"
#include "stock/stock_records.h"
#include "store/capacities.h"
#include "store/files.h"

namespace shelfward {

// STOCK.DAT is hashed: links and HomeSlot are singles.
inline constexpr ChainLayout kStockChain =
    DescribeChain<StockRecord>("STOCK.DAT", LinkForm::Single, StockRecord::kHomeSlot);
// The owned chains: singles, except the longs of LOCATE.DAT.
inline constexpr ChainLayout kPurchaseChain =
    DescribeChain<PurchaseRecord>("PURCHASE.DAT", LinkForm::Single);
inline constexpr ChainLayout kLocationChain =
    DescribeChain<LocationRecord>("LOCATE.DAT", LinkForm::Long);
inline constexpr ChainLayout kComponentChain =
    DescribeChain<ComponentRecord>("UNIT.DAT", LinkForm::Single);

// The files with the installation's capacities. STOCK.DAT: both probes wrap at StockSlots, and a
// relocation walks the foreign record's chain from its head.
KeyedFile StockKeyedFile(const Capacities& caps);
KeyedFile PurchaseKeyedFile(const Capacities& caps);
KeyedFile LocationKeyedFile(const Capacities& caps);
KeyedFile ComponentKeyedFile(const Capacities& caps);

// STOCK.DAT must be open (140-byte records, StockSlots records). `slot` is in/out as for
// customers: the home slot of `stock_number` on entry (the caller keeps it; it is the value the
// record's HomeSlot must get), the found / reserved slot on return. The stock number matches a
// record when, upper-cased, it equals the stored number without trailing blanks.
// `record` (140 bytes, or empty when not wanted) receives the record at the returned slot: the
// found record, or the free / reserved image the caller fills in for an add. On FileFull the
// file is unchanged and `record` holds the last chain member walked.
// Moving a foreign record from the home slot that is not its chain's tail calls
// `moving_from_inside` (the dialogue shows "GETTING STOCKS" for it).
SeekResult SeekStockSlot(RecordFile& stock, const Capacities& caps, std::string_view stock_number,
                         std::int64_t& slot, SeekMode mode, std::span<std::uint8_t> record,
                         const MoveObserver& moved = {},
                         const std::function<void()>& moving_from_inside = {});
// Deletes the record in the slot and repairs its chain. No notice.
void ReleaseStockSlot(RecordFile& stock, const Capacities& caps, std::int64_t slot, SeekMode mode,
                      const MoveObserver& moved = {});
// Undoes the reservation of an add of a stock item the clerk declined to write: a reserved slot
// linked at a chain's tail is unlinked from its predecessor and written back as the empty image.
void CancelStockReservation(RecordFile& stock, const Capacities& caps, std::int64_t slot);

// Deletes purchase lot `record` from its item's chain in PURCHASE.DAT (67-byte records,
// PurchaseSlots). When it was the item's only lot, the StockRecord at `owner_slot` in STOCK.DAT
// is read into `owner` (140 bytes, or empty when the caller keeps no copy), given PurchaseFlag
// 254 and PurchaseHead 0, and written back. Mode Add leaves the predecessor of a released tail
// alone (the caller has re-pointed it). Deleting the first lot moves the second into its record,
// so PurchaseHead stays valid.
void ReleasePurchaseRecord(RecordFile& purchases, RecordFile& stock, const Capacities& caps,
                           std::int64_t record, SeekMode mode, std::int64_t owner_slot,
                           std::span<std::uint8_t> owner, const MoveObserver& moved = {});
// Deletes location `record` from its item's chain in LOCATE.DAT (75-byte records,
// LocationSlots); the last one clears LocationFlag / LocationHead of the owner as above.
void ReleaseLocationRecord(RecordFile& locations, RecordFile& stock, const Capacities& caps,
                           std::int64_t record, std::int64_t owner_slot,
                           std::span<std::uint8_t> owner, const MoveObserver& moved = {});
// Deletes component `record` from its assembly's chain in UNIT.DAT (34-byte records,
// ComponentSlots). The owner is not touched: a ComponentHead naming a free record reads as an
// empty list.
void ReleaseComponentRecord(RecordFile& components, const Capacities& caps, std::int64_t record,
                            const MoveObserver& moved = {});

}  // namespace shelfward
