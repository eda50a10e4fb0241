/*
 * Prices a sale line from the item's quantity breaks and sets its unrounded tax; cents are rounded
 * separately, on a sum.
 */
#include "sale/sale_rules.h"

#include <cmath>

namespace shelfward {

int BreakCountOf(const StockRecord& item) {
  const char c = item.BreakCount();
  // The count is stored as a digit character; anything outside '0' to '4' means no breaks, so
  // Price1 applies.
  return c >= '0' && c <= '4' ? c - '0' : 0;
}

float UnitPrice(const StockRecord& item, float q) {
  const int n = BreakCountOf(item);
  const float b1 = item.Break1(), b2 = item.Break2(), b3 = item.Break3(), b4 = item.Break4();
  switch (n) {
    case 1:
      // Returned goods mirror sold ones: with a break at 10, both 10 and -10 get Price2, while 9
      // gets Price1.
      return q > b1 - 1 || q < 1 - b1 ? item.Price2() : item.Price1();
    case 2:
      // Must come before the b2 test: with breaks 10 and 50, 49.5 also exceeds b2 - 1 but stays at
      // Price2.
      if ((q > b1 - 1 && q < b2) || (q < 1 - b1 && q > -b2)) return item.Price2();
      return q > b2 - 1 || q < 1 - b2 ? item.Price3() : item.Price1();
    case 3:
      if ((q > b1 - 1 && q < b2) || (q < 1 - b1 && q > -b2)) return item.Price2();
      if ((q >= b2 && q < b3) || (q <= -b2 && q > -b3)) return item.Price3();
      return q > b3 - 1 || q < 1 - b3 ? item.Price4() : item.Price1();
    case 4:
      if ((q > b1 - 1 && q < b2) || (q < 1 - b1 && q > -b2)) return item.Price2();
      if ((q >= b2 && q < b3) || (q <= -b2 && q > -b3)) return item.Price3();
      if ((q >= b3 && q < b4) || (q <= -b3 && q > -b4)) return item.Price4();
      return q > b4 - 1 || q < 1 - b4 ? item.Price5() : item.Price1();
    default:
      return item.Price1();
  }
}

void PriceLine(SaleLine& line, const StockRecord& item, float q, float tax_rate) {
  line.quantity = q;
  line.unit_price = UnitPrice(item, q);
  line.line_total = line.unit_price * q;
  const char taxable = item.Taxable();
  // A zero byte counts as taxable and is marked 'Y'.
  line.line_tax = taxable == 'Y' || taxable == '\0' ? line.line_total * tax_rate : 0.0f;
  line.tax_mark = taxable == '\0' ? 'Y' : taxable;
}

// Half cents go upward: 1.125 becomes 1.13, -1.125 becomes -1.12.
float RoundedTax(float sum) { return std::floor(sum * 100.0f + 0.5f) / 100.0f; }

}  // namespace shelfward
