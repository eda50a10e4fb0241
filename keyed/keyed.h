// The slot-and-chain operations of the five keyed files, as the rest of the program calls them.
//
// Hashed files (CUSTOMER.DAT, STOCK.DAT): a key's records form one chain that starts at the
// key's home slot; Seek finds a key or reserves a slot for it, Release deletes a record and
// repairs its chain. Owned chains (PURCHASE.DAT, LOCATE.DAT, UNIT.DAT) hang off a StockRecord;
// their members are deleted with the Release*Record operations.
//
// All of them work on files that are already open with the file's record length and leave them
// open. A chain that is damaged on disk (a link outside 1 to the file's slot count, a walk longer
// than the file) throws DamagedFile before anything is written. Every record move (a foreign
// record relocated out of a home slot, a head's successor moved into the head slot) is reported
// through the MoveObserver, so that outside references such as index entries can follow it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "console/capacities.h"
#include "console/console.h"
#include "console/files.h"

namespace shelfward {

enum class SeekMode { Add, Other };  // "ADD" / any other mode word
enum class SeekResult { RecordFound, NoRecord, FileFull };

// Called when Relocate or Release moves a record from one slot to another (so outside
// references, such as the customer index entries, can follow it).
using MoveObserver = std::function<void(std::int64_t from, std::int64_t to)>;

// --- CUSTOMER.DAT -----------------------------------------------------------------------------

// CUSTOMER.DAT must be open (102-byte records, CustomerSlots() records). `slot` is in/out: the
// key's home slot on entry; the found / reserved slot on return. The key is `phone` when `last`
// is empty, otherwise the pair last / first. FileFull: the probe went one full round without a
// free slot; nothing was changed.
// In any mode FileFull also means the key is not stored; `slot` is then left as it came in.
SeekResult SeekCustomerSlot(Console& con, RecordFile& customers, const Capacities& caps,
                            std::string_view first, std::string_view last, double phone,
                            std::int64_t& slot, SeekMode mode, const MoveObserver& moved = {});
// Deletes the record in the slot, repairs its chain, then clears the screen and shows
// "COMPUTER IS WORKING" at row 12 column 30 with a one-second Pause.
void ReleaseCustomerSlot(Console& con, RecordFile& customers, const Capacities& caps,
                         std::int64_t slot, SeekMode mode, const MoveObserver& moved = {});
// Undoes the reservation of an add the clerk declined to write: a reserved slot linked at a
// chain's tail is unlinked from its predecessor and written back as the empty image; a free
// home slot needs nothing. No notice.
void CancelCustomerReservation(RecordFile& customers, const Capacities& caps, std::int64_t slot);

// --- STOCK.DAT --------------------------------------------------------------------------------

// STOCK.DAT must be open (140-byte records, StockSlots records). `slot` is in/out as for
// customers: the home slot of `stock_number` on entry (the caller keeps it; it is the value the
// record's HomeSlot must get), the found / reserved slot on return. The stock number matches a
// record when, upper-cased, it equals the stored number without trailing blanks.
// `record` (140 bytes, or empty when not wanted) receives the record at the returned slot: the
// found record, or the free / reserved image the caller fills in for an add. On FileFull the
// file is unchanged and `record` holds the last chain member walked.
// Moving a foreign record from the home slot that is not its chain's tail shows the line
// "GETTING STOCKS" at the cursor.
SeekResult SeekStockSlot(Console& con, RecordFile& stock, const Capacities& caps,
                         std::string_view stock_number, std::int64_t& slot, SeekMode mode,
                         std::span<std::uint8_t> record, const MoveObserver& moved = {});
// Deletes the record in the slot and repairs its chain. No notice.
void ReleaseStockSlot(RecordFile& stock, const Capacities& caps, std::int64_t slot, SeekMode mode,
                      const MoveObserver& moved = {});
// As CancelCustomerReservation, for an add of a stock item the clerk declined to write.
void CancelStockReservation(RecordFile& stock, const Capacities& caps, std::int64_t slot);

// --- Owned chains -------------------------------------------------------------------------------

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
