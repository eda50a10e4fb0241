/*
 * Binds the general keyed-file operations to CUSTOMER.DAT. Every operation passes on the same
 * chain layout and slot limits, and the seek and the lookup share one key test, so they agree on
 * which record a key means. No state is kept here between calls; the caller carries the slot from
 * one to the next.
 */
#include "customers/customer_file.h"

#include "values/bytes.h"

namespace shelfward {
namespace {

ChainHooks CustomerHooks(const MoveObserver& moved, const CustomerReleased& released) {
  ChainHooks hooks;
  hooks.after_release = released;
  hooks.moved = moved;
  return hooks;
}

// The key rule: `phone` when `last` is empty, otherwise the pair last / first.
KeyMatch CustomerMatch(std::string_view first, std::string_view last, double phone) {
  using R = CustomerRecord;
  // `first` is ignored here: "JOHN Q" with an empty last name and 2125551234 finds that
  // telephone's record.
  if (last.empty()) return [phone](ConstBytes r) { return GetDouble(r, R::kPhone) == phone; };
  // Holds views, not copies, so the caller's name text must outlive the match. Only the stored
  // names are trimmed: a key given as "SMITH " matches no record.
  return [first, last](ConstBytes r) {
    return Trim(GetText(r, R::kLastName, R::kLastNameWidth)) == last &&
           Trim(GetText(r, R::kFirstName, R::kFirstNameWidth)) == first;
  };
}

}  // namespace

KeyedFile CustomerKeyedFile(const Capacities& caps) {
  const std::int64_t slots = caps.CustomerSlots();
  // With CustomerPrimeSlots 6 there are 9 slots: an add's probe goes from 9 to 1, a relocation's
  // from 6 to 1.
  return {&kCustomerChain, slots, slots, caps.CustomerPrimeSlots, false};
}

SeekResult SeekCustomerSlot(RecordFile& customers, const Capacities& caps, std::string_view first,
                            std::string_view last, double phone, std::int64_t& slot, SeekMode mode,
                            const MoveObserver& moved, const CustomerReleased& released,
                            const NextFreeSlot& next_free) {
  ChainHooks hooks = CustomerHooks(moved, released);
  hooks.next_free = next_free;
  return SeekSlot(customers, CustomerKeyedFile(caps), CustomerMatch(first, last, phone), slot, mode,
                  hooks);
}

SeekResult FindCustomerSlot(const RecordFile& customers, const Capacities& caps,
                            std::string_view first, std::string_view last, double phone,
                            std::int64_t& slot) {
  return FindSlot(customers, CustomerKeyedFile(caps), CustomerMatch(first, last, phone), slot);
}

void ReleaseCustomerSlot(RecordFile& customers, const Capacities& caps, std::int64_t slot,
                         SeekMode mode, const MoveObserver& moved,
                         const CustomerReleased& released) {
  ReleaseSlot(customers, CustomerKeyedFile(caps), slot, mode, CustomerHooks(moved, released));
}

void CancelCustomerReservation(RecordFile& customers, const Capacities& caps, std::int64_t slot) {
  CancelReservation(customers, CustomerKeyedFile(caps), slot);
}

}  // namespace shelfward
