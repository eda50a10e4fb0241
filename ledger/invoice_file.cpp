#include "ledger/invoice_file.h"

#include <algorithm>
#include <cmath>

#include "store/operation.h"
#include "values/numbers.h"

namespace shelfward {

double SaleDateNumber(std::string_view today) {
  if (today.size() < 10) return 0;
  std::string digits = std::string(today.substr(0, 2)) + std::string(today.substr(3, 2)) +
                       std::string(today.substr(today.size() - 4));
  return TextToNumber(digits);
}

std::int64_t FirstFreeInvoice(const RecordFile& invoices, const Capacities& caps) {
  // Invoices take the lowest free record and are never freed, so the records in use run
  // unbroken from record 1: a binary search over that run finds its end in about log2(n) reads.
  // Records lo and below are in use (lo 0: none), records hi and above are free (hi last + 1:
  // none is).
  const std::int64_t last = std::min<std::int64_t>(caps.InvoiceSlots, invoices.Count());
  std::int64_t lo = 0;
  std::int64_t hi = last + 1;
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (invoices.Get<InvoiceRecord>(mid).Status() == 0)
      lo = mid;
    else
      hi = mid;
  }
  return hi <= last ? hi : 0;
}

float ReadInvoiceCounter(const DataDir& dir, const RecordFile& invoices, const Capacities& caps) {
  auto counter = ReadStoredInvoiceCounter(dir);
  // Numbers grow by one per invoice, so the last record in use holds the highest.
  const std::int64_t free = FirstFreeInvoice(invoices, caps);
  const std::int64_t last_used =
      free != 0 ? free - 1 : std::min<std::int64_t>(caps.InvoiceSlots, invoices.Count());
  if (last_used >= 1) {
    const auto r = invoices.Get<InvoiceRecord>(last_used);
    counter = std::max(counter, static_cast<float>(r.InvoiceNumber()));
  }
  return counter;
}

std::string JoinedName(std::string_view first, std::string_view last) {
  std::string name = Trim(first);
  const std::string l = Trim(last);
  if (!l.empty()) name += (name.empty() ? "" : " ") + l;
  return name;
}

std::int64_t StoreInvoice(const DataDir& dir, RecordFile& invoices, const Capacities& caps,
                          const InvoiceData& sale) {
  const std::int64_t n = FirstFreeInvoice(invoices, caps);
  if (n == 0) return 0;
  auto r = invoices.Get<InvoiceRecord>(n);
  r.SetStatus(0);
  r.SetCustomerKind(sale.customer_kind);
  r.SetInvoiceNumber(static_cast<std::int32_t>(std::lround(sale.counter)));
  r.SetSaleDate(SaleDateNumber(sale.today));
  r.SetSaleTotal(sale.grand_total);
  r.SetCustomerSlot(sale.customer_slot);
  r.SetCustomerName(JoinedName(sale.first_name, sale.last_name));
  OperationScope op(dir, {&invoices});
  invoices.Put(n, r);
  op.Commit();
  return n;
}

}  // namespace shelfward
