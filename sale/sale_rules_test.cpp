/*
 * Checks the rules behind a sale on plain values, with no console or data folder: pricing, tax,
 * dates and times, names and the printed invoice. Where a rule has many cases, a table of them
 * runs through one function and the input is streamed into the failure message. Both pricing tests
 * build their item with Breaks; the invoice test fills its line by hand, so it does not depend on
 * pricing.
 */
#include "sale/sale_rules.h"

#include <gtest/gtest.h>

#include "ledger/day_totals.h"
#include "ledger/invoice_file.h"
#include "sale/invoice_print.h"
#include "sale/sale.h"

namespace shelfward {
namespace {

// Prices 1..5 are 1, 2, 3, 4, 5, so the price names the rule that chose it.
StockRecord Breaks(char count, float b1, float b2 = 0, float b3 = 0, float b4 = 0) {
  StockRecord r = StockRecord::Empty();
  for (int i = 1; i <= 5; ++i) r.SetPrice(i, static_cast<float>(i));
  r.SetBreak1(b1);
  r.SetBreak2(b2);
  r.SetBreak3(b3);
  r.SetBreak4(b4);
  // The count is set apart from the break values, so a case can give breaks that the count leaves
  // out of use: count "0" with 10 and 50 still prices 500 at 1.
  r.SetBreakCount(count);
  return r;
}

// With count "3" and breaks 10, 50, 100, a quantity of 99.5 is above 100 - 1 but still inside the
// middle range from 50, which wins, so the price is 3.
TEST(PriceLine, PriceBreaks) {
  struct Case {
    StockRecord item;
    float q;
    float price;
  } cases[] = {
      // Two breaks at 10 and 50.
      {Breaks('2', 10, 50), 9, 1},
      {Breaks('2', 10, 50), 10, 2},
      {Breaks('2', 10, 50), 49, 2},
      {Breaks('2', 10, 50), 50, 3},
      {Breaks('2', 10, 50), -10, 2},
      {Breaks('2', 10, 50), -50, 3},
      {Breaks('2', 10, 50), -9, 1},
      // The lowest break starts just above b - 1, a middle break at b itself.
      {Breaks('2', 10, 50), 9.5f, 2},
      {Breaks('3', 10, 50, 100), 49.5f, 2},
      {Breaks('3', 10, 50, 100), 50, 3},
      {Breaks('3', 10, 50, 100), 99.5f, 3},  // the middle range is tested first
      {Breaks('3', 10, 50, 100), -100, 4},
      {Breaks('4', 10, 50, 100, 200), 150, 4},
      {Breaks('4', 10, 50, 100, 200), 200, 5},
      {Breaks('4', 10, 50, 100, 200), -199.5f, 4},
      {Breaks('4', 10, 50, 100, 200), -200, 5},
      {Breaks('1', 10), 10, 2},
      {Breaks('1', 10), 0, 1},
      // No breaks, a blank count or one out of range: always the first price.
      {Breaks('0', 10, 50), 500, 1},
      {Breaks(' ', 10, 50), 500, 1},
      {Breaks('7', 10, 50), 500, 1},
  };
  for (const Case& c : cases) {
    SaleLine line;
    PriceLine(line, c.item, c.q, 0.05f);
    EXPECT_EQ(line.unit_price, c.price) << "break count " << c.item.BreakCount() << " q " << c.q;
    EXPECT_EQ(line.quantity, c.q);
    // The total keeps the sign although the break is chosen by size: -10 at price 2 gives -20.
    EXPECT_EQ(line.line_total, c.price * c.q);
  }
}

TEST(PriceLine, TaxAndTaxMark) {
  struct Case {
    char taxable;
    float tax;
    char mark;
  } cases[] = {{'Y', 1.0f, 'Y'}, {'\0', 1.0f, 'Y'}, {'N', 0, 'N'}, {'X', 0, 'X'}};
  for (const Case& c : cases) {
    StockRecord item = Breaks('0', 0);
    // Replaces the price of 1 from Breaks, so the line is 5 x 4 = 20 and its tax at 0.05 is 1.
    item.SetPrice1(5);
    item.SetTaxable(c.taxable);
    SaleLine line;
    PriceLine(line, item, 4, 0.05f);
    EXPECT_FLOAT_EQ(line.line_tax, c.tax) << int{c.taxable};
    EXPECT_EQ(line.tax_mark, c.mark) << int{c.taxable};
  }
}

// Rounding applies to the sum: 0.0498 gives 0.05, where two separately rounded taxes would give
// 0.04. The negative case needs INT to round down: -2.49 + 0.5 = -1.99 becomes -2, while cutting
// the fraction off would give -1.
TEST(SaleRules, TaxRoundsToCents) {
  EXPECT_FLOAT_EQ(RoundedTax(0.0249f + 0.0249f), 0.05f);
  EXPECT_FLOAT_EQ(RoundedTax(0.044f), 0.04f);
  EXPECT_FLOAT_EQ(RoundedTax(1.5f), 1.5f);
  EXPECT_FLOAT_EQ(RoundedTax(-0.0249f), -0.02f);
}

// Month, day and year run together as one number, so a month's leading zero disappears but a day's
// stays.
TEST(SaleRules, DateNumbers) {
  EXPECT_EQ(SaleDateNumber("03-07-2026"), 3072026);
  EXPECT_EQ(SaleDateNumber("11-30-2026"), 11302026);
  EXPECT_EQ(SaleDateNumber("12-21-2026"), 12212026);
  EXPECT_EQ(SaleDateNumber("01-05-2026"), 1052026);
}

// The record is the day of the year: March 1 is 31 + 28 + 1 = 60, or 61 in a leap year. 1900 and
// 2000 pin the century rule.
TEST(SaleRules, DayRecordNumbers) {
  struct Case {
    const char* today;
    int record;
  } cases[] = {{"01-01-2026", 1},   {"02-28-2026", 59},  {"03-01-2026", 60},
               {"03-01-2024", 61},  {"02-29-2024", 60},  {"12-31-2026", 365},
               {"12-31-2024", 366}, {"12-31-1900", 365}, {"12-31-2000", 366}};
  for (const Case& c : cases) EXPECT_EQ(TodayRecordNumber(c.today), c.record) << c.today;
  EXPECT_EQ(YearOfDate("12-21-2026"), "2026");
}

TEST(SaleRules, JoinedNames) {
  EXPECT_EQ(JoinedName("  ANN ", " BAKER  "), "ANN BAKER");
  EXPECT_EQ(JoinedName("CASH CUSTOMER", ""), "CASH CUSTOMER");
}

TEST(SaleRules, TimeOfASale) {
  struct Case {
    const char* now;
    const char* shown;
  } cases[] = {{"14:05:09", " 2:05:09 PM"},
               {"12:30:00", "12:30:00 AM"},
               {"00:10:00", "00:10:00 AM"},
               {"09:07:03", "09:07:03 AM"},
               {"23:59:59", " 11:59:59 PM"}};
  for (const Case& c : cases) EXPECT_EQ(SaleTimeText(c.now), c.shown) << c.now;
}

TEST(InvoiceLines, CashSaleLongStockNumberAndFractionalQuantity) {
  Sale sale;
  sale.customer.first_name = "CASH CUSTOMER";
  SaleLine l;
  l.stock_number = "ABCDEFGHIJKL";
  l.description = "WIRE BY THE FOOT";
  l.quantity = 2.25f;
  l.unit_price = 2;
  l.line_total = 4.5f;
  sale.lines.push_back(l);
  CountTotals(sale);
  const auto lines = InvoiceLines(sale, Company{});
  EXPECT_EQ(lines[9], "     CUSTOMER NAME   CASH CUSTOMER ");
  EXPECT_EQ(lines[10], "     ADDRESS         ");
  EXPECT_EQ(lines[11], "                     ,  ");
  // Compares just the label and the first 15 characters of the telephone field.
  EXPECT_EQ(lines[13].substr(0, 36), "     TELEPHONE       " + std::string(15, ' '));
  // The stock number is cut to 8 characters and the quantity shows as 2, yet the total is still
  // 2.25 x 2 = 4.50.
  EXPECT_EQ(lines[20],
            "     ABCDEFGH WIRE BY THE FOOT                2       2.0000          4.50");
  EXPECT_EQ(lines[23], "                                         NUMBER OF ITEMS               2");
  EXPECT_EQ(lines[29], "CUSTOMER TAX NUMBER :  ");
}

}  // namespace
}  // namespace shelfward
