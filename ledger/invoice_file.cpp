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

float ReadInvoiceCounter(const DataDir& dir, const RecordFile& invoices, const Capacities& caps) {
  float counter = ReadStoredInvoiceCounter(dir);
  const std::int64_t last = std::min<std::int64_t>(caps.InvoiceSlots, invoices.Count());
  for (std::int64_t n = 1; n <= last; ++n) {
    const auto r = invoices.Get<InvoiceRecord>(n);
    if (r.Status() == 0) counter = std::max(counter, static_cast<float>(r.InvoiceNumber()));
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
  const std::int64_t last = std::min<std::int64_t>(caps.InvoiceSlots, invoices.Count());
  for (std::int64_t n = 1; n <= last; ++n) {
    auto r = invoices.Get<InvoiceRecord>(n);
    if (r.Status() == 0) continue;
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
  return 0;
}

}  // namespace shelfward
