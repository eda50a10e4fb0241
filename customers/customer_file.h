// CUSTOMER.DAT as a keyed file: its chain description and the keyed operations on it. The
// description is built from CustomerRecord's own offsets and empty image.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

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

// Called once for every customer slot a keyed operation released.
using CustomerReleased = std::function<void()>;

// CUSTOMER.DAT must be open (102-byte records, CustomerSlots() records). `slot` is in/out: the
// key's home slot on entry; the found / reserved slot on return. The key is `phone` when `last`
// is empty, otherwise the pair last / first. FileFull: the probe went one full round without a
// free slot; nothing was changed.
// In any mode FileFull also means the key is not stored; `slot` is then left as it came in.
// A relocation by an add releases the home slot it empties: `released` is called as by
// ReleaseCustomerSlot. `next_free`: the statuses of the slots, when the caller keeps them.
SeekResult SeekCustomerSlot(RecordFile& customers, const Capacities& caps, std::string_view first,
                            std::string_view last, double phone, std::int64_t& slot, SeekMode mode,
                            const MoveObserver& moved = {}, const CustomerReleased& released = {},
                            const NextFreeSlot& next_free = {});
// The lookup of a key that writes nothing and walks only the key's chain (SeekCustomerSlot
// in a mode other than ADD also probes for the free slot after the chain's tail, which may
// read the whole file). RecordFound: `slot` is the customer's slot. NoRecord: `slot` is the
// slot the walk ended at (the free home slot or the chain's last slot), not the probe's.
SeekResult FindCustomerSlot(const RecordFile& customers, const Capacities& caps,
                            std::string_view first, std::string_view last, double phone,
                            std::int64_t& slot);
// Deletes the record in the slot and repairs its chain; then calls `released`, for the clerk to
// be told that the computer is working (the dialogue shows it once the operation is over).
void ReleaseCustomerSlot(RecordFile& customers, const Capacities& caps, std::int64_t slot,
                         SeekMode mode, const MoveObserver& moved = {},
                         const CustomerReleased& released = {});
// Undoes the reservation of an add the clerk declined to write: a reserved slot linked at a
// chain's tail is unlinked from its predecessor and written back as the empty image; a free
// home slot needs nothing. No notice.
void CancelCustomerReservation(RecordFile& customers, const Capacities& caps, std::int64_t slot);

}  // namespace shelfward
