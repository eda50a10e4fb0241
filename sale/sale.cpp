/*
 * Sums a sale's lines into the totals that CloseSale reads, so CountTotals must run before the
 * close, and turns a clock text into the invoice's time.
 */
#include "sale/sale.h"

#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {

void CountTotals(Sale& sale) {
  float items = 0, total = 0, tax = 0;
  for (const SaleLine& l : sale.lines) {
    items += l.quantity;
    total += l.line_total;
    tax += l.line_tax;
  }
  sale.items = items;
  sale.total_sale = total;
  // Rounded once on the sum, so fractions of a cent from several lines add up first.
  sale.total_tax = sale.tax_exempt ? 0.0f : RoundedTax(tax);
  sale.grand_total = sale.total_sale + sale.total_tax;
}

std::string SaleTimeText(std::string_view now) {
  const std::string hh(now.substr(0, 2));
  const int hour = static_cast<int>(TextToNumber(hh));
  const bool pm = hour > 12;
  // 14 gives " 2", with SingleToText's leading blank; hours up to 12 keep their two digits.
  const std::string hour_text = pm ? SingleToText(static_cast<float>(hour - 12)) : hh;
  return hour_text + ":" + std::string(now.substr(3, 2)) + ":" + std::string(now.substr(6, 2)) +
         (pm ? " PM" : " AM");
}

}  // namespace shelfward
