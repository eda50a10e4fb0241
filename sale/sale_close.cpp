#include "sale/sale_close.h"

#include "ledger/invoice_file.h"
#include "sale/deduction.h"
#include "store/operation.h"

namespace shelfward {

ClosedSale CloseSale(const Installation& inst, StockStore& store, RecordFile& invoices,
                     const Sale& sale, std::string_view today, DayTotals& day) {
  ClosedSale closed;
  RecordFile year = OpenDayTotalsFile(inst.dir, today);
  const SaleCustomer& c = sale.customer;
  const DayTotals held = ReadDayTotals(year, today);
  const DayTotals grown{held.sale + sale.total_sale, held.tax + sale.total_tax,
                        held.total + (sale.total_sale + sale.total_tax)};

  OperationScope op(inst.dir, {&invoices, &year});
  DeductSaleLines(inst.dir, store, sale.lines, today);
  closed.invoice_record = StoreInvoice(inst.dir, invoices, inst.caps,
                                       {sale.invoice_number, std::string(today), c.kind, c.slot,
                                        c.first_name, c.last_name, sale.grand_total});
  WriteInvoiceCounter(inst.dir, sale.invoice_number);
  StoreDayTotals(inst.dir, year, today, grown);
  op.Commit();
  day = grown;
  return closed;
}

}  // namespace shelfward
