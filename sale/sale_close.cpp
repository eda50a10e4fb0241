#include "sale/sale_close.h"

#include <algorithm>

#include "ledger/invoice_file.h"
#include "sale/deduction.h"
#include "store/operation.h"
#include "values/numbers.h"

namespace shelfward {

ClosedSale CloseSale(const Installation& inst, StockStore& store, RecordFile& invoices,
                     const Sale& sale, std::string_view today, DayTotals& day) {
  ClosedSale closed;
  RecordFile year = OpenDayTotalsFile(inst.dir, today);
  const SaleCustomer& c = sale.customer;

  OperationScope op(inst.dir, {&invoices, &year});
  // Read inside the operation: another till of a database shop may have closed a sale since
  // this one began (the operation is its transaction, see store/database/). The day's totals
  // count both; the number follows the last one any till used; the goods are checked again.
  const DayTotals held = ReadDayTotals(year, today);
  const DayTotals grown{held.sale + sale.total_sale, held.tax + sale.total_tax,
                        held.total + (sale.total_sale + sale.total_tax)};
  const auto used = static_cast<float>(TextToNumber(inst.dir.ReadFirstItem(kInvoiceCounterFile)));
  closed.invoice_number = std::max(sale.invoice_number, used + 1);
  DeductSaleLines(inst.dir, store, sale.lines, today);
  closed.invoice_record = StoreInvoice(inst.dir, invoices, inst.caps,
                                       {closed.invoice_number, std::string(today), c.kind, c.slot,
                                        c.first_name, c.last_name, sale.grand_total});
  WriteInvoiceCounter(inst.dir, closed.invoice_number);
  StoreDayTotals(inst.dir, year, today, grown);
  op.Commit();
  day = grown;
  return closed;
}

}  // namespace shelfward
