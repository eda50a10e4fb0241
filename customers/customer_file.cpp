#include "customers/customer_file.h"

#include "forms/dialogue.h"
#include "values/bytes.h"

namespace shelfward {
namespace {

ChainHooks CustomerHooks(Console& con, const MoveObserver& moved) {
  ChainHooks hooks;
  hooks.after_release = [&con] {
    con.ClearScreen();
    ShowNotice(con, 12, 30, "COMPUTER IS WORKING", 1);
  };
  hooks.moved = moved;
  return hooks;
}

}  // namespace

KeyedFile CustomerKeyedFile(const Capacities& caps) {
  const std::int64_t slots = caps.CustomerSlots();
  return {&kCustomerChain, slots, slots, caps.CustomerPrimeSlots, false};
}

SeekResult SeekCustomerSlot(Console& con, RecordFile& customers, const Capacities& caps,
                            std::string_view first, std::string_view last, double phone,
                            std::int64_t& slot, SeekMode mode, const MoveObserver& moved) {
  using R = CustomerRecord;
  KeyMatch matches;
  if (last.empty()) {
    matches = [phone](ConstBytes r) { return GetDouble(r, R::kPhone) == phone; };
  } else {
    matches = [first, last](ConstBytes r) {
      return Trim(GetText(r, R::kLastName, R::kLastNameWidth)) == last &&
             Trim(GetText(r, R::kFirstName, R::kFirstNameWidth)) == first;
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

}  // namespace shelfward
