// The pure rules of a sale line: the unit price by the item's price breaks, the line's total and
// tax, and the rounding of a sale's tax to cents.
#pragma once

#include <cstdint>
#include <string>

#include "stock/stock_records.h"

namespace shelfward {

inline constexpr int kMaxSaleLines = 30;
inline constexpr int kLinesPerPage = 13;

// One line of a sale.
struct SaleLine {
  std::string stock_number;  // as typed
  std::string description;   // the item's Description, 25 characters
  std::int64_t item_slot = 0;
  float quantity = 0;    // may be fractional, negative for goods taken back
  float unit_price = 0;  // chosen by the price breaks
  float line_total = 0;  // unit price x quantity, not rounded
  float line_tax = 0;    // line total x tax rate for a taxable item, else 0; not rounded
  char tax_mark = ' ';   // "Y" for a Taxable byte 0, else the Taxable character
};

// The item's BreakCount as a number: "0".."4"; a blank or anything else counts as 0.
int BreakCountOf(const StockRecord& item);

// The unit price of quantity q by the item's breaks. Negative quantities are priced like the
// same quantity sold; the lowest and the highest break in use start just above b - 1, the middle
// breaks at b itself.
float UnitPrice(const StockRecord& item, float q);

// Prices `line` for quantity q: quantity, unit price, line total, line tax and tax mark.
void PriceLine(SaleLine& line, const StockRecord& item, float q, float tax_rate);

// A sale's total tax: the sum of its line taxes rounded to cents, INT(sum x 100 + 0.5) / 100.
float RoundedTax(float sum);

}  // namespace shelfward
