// The words of the keyed scheme that its callers use: how a seek is asked, what it found, and
// who is told when a record moves. The scheme itself is keyed/chain.h over a file's description
// (keyed/layouts.h); the named operations of each file sit with its record type
// (customers/customer_file.h, stock/stock_file.h).
//
// Hashed files (CUSTOMER.DAT, STOCK.DAT): a key's records form one chain that starts at the
// key's home slot; Seek finds a key or reserves a slot for it, Release deletes a record and
// repairs its chain. Owned chains (PURCHASE.DAT, LOCATE.DAT, UNIT.DAT) hang off a StockRecord.
// A chain that is damaged on disk (a link outside 1 to the file's slot count, a walk longer than
// the file) throws DamagedFile before anything is written. Every record move (a foreign record
// relocated out of a home slot, a head's successor moved into the head slot) is reported through
// the MoveObserver, so that outside references such as index entries can follow it.
#pragma once

#include <cstdint>
#include <functional>

namespace shelfward {

enum class SeekMode { Add, Other };  // "ADD" / any other mode word
enum class SeekResult { RecordFound, NoRecord, FileFull };

// Called when Relocate or Release moves a record from one slot to another (so outside
// references, such as the customer index entries, can follow it).
using MoveObserver = std::function<void(std::int64_t from, std::int64_t to)>;

}  // namespace shelfward
