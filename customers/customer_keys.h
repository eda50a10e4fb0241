// Customer keys and their home slots in CUSTOMER.DAT. P = CustomerPrimeSlots: telephone keys
// land in 1..P-1, name keys in P..P+INT((P-1)/2).
#pragma once

#include <cstdint>
#include <string>

#include "store/capacities.h"

namespace shelfward {

// 1..P-1 for a non-negative whole number x: x - P * INT(x / P), rounded; remainder 0 gives 1.
int CustomerKeySlot(const Capacities& caps, double x);

// The number of a last name. Trims and upper-cases `name` in place (the caller keeps that
// form), then sums v(c_k) * 10^(n-k) from the last character to the first, where v is 1..26
// for A..Z and 0 for anything else. The terms overlap because letter values exceed 9.
double NameNumber(std::string& name);

// A stored telephone number as shown on forms, lists and invoices: "(aaa) bbb-cccc" from the
// digits of its number-to-text form (0 gives "(0) -0").
std::string TelephoneText(double phone);

// Home slot of a telephone key.
int CustomerHomeSlot(const Capacities& caps, double phone);
// Home slot of a name key: P + INT(CustomerKeySlot(NameNumber(last)) / 2). Trims and
// upper-cases `last_name` in place; only the last name decides the slot.
int CustomerHomeSlot(const Capacities& caps, std::string& last_name);

}  // namespace shelfward
