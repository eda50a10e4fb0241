// What one counter sale holds while it is entered and closed, and the shop it is made in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sale/sale_rules.h"

namespace shelfward {

// The shop's name and address from COMPANY.DAT (or the placeholders when it names no shop).
struct Company {
  std::string name, street, city, state, zip, phone;
};

struct SaleCustomer {
  std::string first_name, last_name, street, city, state, zip;
  double kind = 0;  // 0 cash, 1 by name, else the telephone number it was found by
  std::int16_t slot = 0;
  std::string phone_shown = "NONE";                  // on the screen
  std::string phone_printed = std::string(15, ' ');  // on the invoice
};

struct Sale {
  SaleCustomer customer;
  std::vector<SaleLine> lines;  // at most kMaxSaleLines
  bool tax_exempt = false;
  std::string tax_number;
  // The totals, counted at the close.
  float items = 0, total_sale = 0, total_tax = 0, grand_total = 0;
  float invoice_number = 0;
  std::string date_text, time_text;
  std::string salesperson_name;  // as stored, all 99 characters
};

// The number of items, total sale, tax (rounded to cents, 0 when exempt) and grand total.
void CountTotals(Sale& sale);

// The time of a sale as the invoice shows it: " 2:05:00 PM" at 14:05, "12:30:00 AM" at 12:30,
// "00:10:00 AM" just after midnight. `now` is "hh:mm:ss".
std::string SaleTimeText(std::string_view now);

}  // namespace shelfward
