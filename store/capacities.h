// The capacities of an installation: how many records each pre-formatted file holds. Every
// operation that bounds, wraps or divides by a capacity reads it from here; tests use small ones.
#pragma once

namespace shelfward {

struct Capacities {
  int StockSlots = 4000;
  int CustomerPrimeSlots = 2003;
  int PurchaseSlots = 20000;
  int LocationSlots = 8000;
  int ComponentSlots = 8000;
  int InvoiceSlots = 50000;
  int SalespersonSlots = 99;

  // Telephone keys use 1..P-1, name keys P..P+INT((P-1)/2); the file holds P + INT(P/2) slots.
  bool operator==(const Capacities&) const = default;

  int CustomerSlots() const { return CustomerPrimeSlots + CustomerPrimeSlots / 2; }
};

}  // namespace shelfward
