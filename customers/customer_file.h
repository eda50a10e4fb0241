// CUSTOMER.DAT as a keyed file: its chain description and the keyed operations on it. The
// description is built from CustomerRecord's own offsets and empty image.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "customers/customer_record.h"
#include "keyed/chain.h"
#include "keyed/keyed.h"
#include "keyed/layouts.h"
#include "store/capacities.h"
#include "store/files.h"

namespace shelfward {

// Links and HomeSlot are int16 + two blanks.
inline constexpr ChainLayout kCustomerChain = DescribeChain<CustomerRecord>(
    kCustomerFileName, LinkForm::Int16Field, CustomerRecord::kHomeSlot);

// CUSTOMER.DAT with the installation's capacities: the probe for a free slot wraps at
// CustomerSlots, the probe for a relocated record's new slot at CustomerPrimeSlots.
KeyedFile CustomerKeyedFile(const Capacities& caps);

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

}  // namespace shelfward
