// The first page of every report at capacity: the invoice searches on a full INVOICE.DAT and
// the daily, monthly and yearly sales reports on a year file with sales on every day.
#include <array>
#include <random>
#include <string>
#include <vector>

#include "bench/first_page.h"
#include "customers/customer_record.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "reports/invoice_search.h"
#include "reports/sales_reports.h"

namespace shelfward::bench {
namespace {

constexpr std::string_view kInvoiceFile = "INVOICE.DAT";

// A default shop with the files the reports read written straight into it: CUSTOMER.DAT with
// 2001 customers in slots 1..2001 (the indexes are not needed), every record of INVOICE.DAT
// an invoice (numbers 1..50000 over the days of 2026 in order; two in five cash sales, one in
// five by name, the rest sales to a customer on file) and Y2026.DAT with sales on every day.
struct ReportCase {
  Shop shop{"bench-reports"};
  CustomerRecord wanted;  // a customer on file, looked for by name

  ReportCase() {
    const DataDir& dir = shop.inst().dir;
    const Capacities& caps = shop.inst().caps;
    // The seed is fixed, so each run fills the shop with the same data. Customers, invoices and
    // days draw from this one generator in turn, so an extra draw shifts everything drawn after
    // it.
    std::mt19937 rng(50000);

    constexpr int kCustomers = 2001;
    // Starting from the file as the shop made it keeps its length and whatever lies past the first
    // 2001 records.
    std::string customers = FileBytes(dir, kCustomerFileName);
    std::vector<CustomerRecord> on_file;
    for (int c = 0; c < kCustomers; ++c) {
      on_file.push_back(RandomCustomer(rng, RandomPhone(rng)));
      // Customer c overwrites slot c + 1 with exactly one record's bytes, so nothing behind it
      // moves; on_file[1000] lands in slot 1001.
      customers.replace(
          static_cast<std::size_t>(c) * CustomerRecord::kLength, CustomerRecord::kLength,
          reinterpret_cast<const char*>(on_file.back().bytes.data()), CustomerRecord::kLength);
    }
    dir.ReplaceWhole(kCustomerFileName, customers);
    wanted = on_file[kCustomers / 2];

    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<double> dates;  // day of the year - 1 -> mmddyyyy
    // A date is one number: 31 December gives 12 * 1e6 + 31 * 1e4 + 2026 = 12312026. The 365
    // entries stand in calendar order, which the invoices below rely on.
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= kDays[static_cast<std::size_t>(m - 1)]; ++d)
        dates.push_back(m * 1e6 + d * 1e4 + 2026);
    std::string invoices;
    invoices.reserve(static_cast<std::size_t>(caps.InvoiceSlots) * InvoiceRecord::kLength);
    for (int i = 0; i < caps.InvoiceSlots; ++i) {
      InvoiceRecord r = InvoiceRecord::Empty();
      r.SetStatus(0);
      r.SetInvoiceNumber(i + 1);
      // Multiplying before dividing spreads the days evenly over the slots. With 50000 of them, i
      // = 136 gives 49640 / 50000 = 0, i = 137 gives 1 and the last, i = 49999, gives 364. So 31
      // December, which the search by date asks for, has invoices 49865 to 50000, more than the 16
      // rows of its floor.
      r.SetSaleDate(dates[static_cast<std::size_t>(i) * dates.size() /
                          static_cast<std::size_t>(caps.InvoiceSlots)]);
      r.SetSaleTotal(static_cast<double>(1 + rng() % 99999) / 100);
      if (i % 5 < 2) {
        r.SetCustomerName("CASH CUSTOMER");
      } else if (i % 5 == 2) {
        // A sale by name has kind 1 and no slot set; a sale to a customer on file has the
        // telephone number as its kind.
        r.SetCustomerKind(1);
        r.SetCustomerName(RandomLetters(rng, 5) + " " + RandomLetters(rng, 7));
      } else {
        const int c = static_cast<int>(rng() % kCustomers);
        const CustomerRecord& customer = on_file[static_cast<std::size_t>(c)];
        r.SetCustomerKind(customer.Phone());
        // Slots count from 1 and c from 0, so this points at the record written above for the same
        // customer.
        r.SetCustomerSlot(c + 1);
        r.SetCustomerName(TrimRight(customer.FirstName()) + " " + TrimRight(customer.LastName()));
      }
      invoices.append(reinterpret_cast<const char*>(r.bytes.data()), InvoiceRecord::kLength);
    }
    dir.ReplaceWhole(kInvoiceFile, invoices);

    std::string year;
    for (int day = 1; day <= kYearFileRecords; ++day) {
      DayTotalsRecord r = DayTotalsRecord::Empty();
      // Sales run from 5.00 to 5004.99, never zero, so no day is without sales.
      const auto sales = static_cast<float>(500 + rng() % 500000) / 100;
      r.SetDayStatus(0);
      r.SetDaySales(sales);
      r.SetDayTax(sales * 0.07f);
      r.SetDayTotal(sales * 1.07f);
      year.append(reinterpret_cast<const char*>(r.bytes.data()), DayTotalsRecord::kLength);
    }
    dir.ReplaceWhole(YearFileName("2026"), year);
  }
  const Installation& inst() const { return shop.inst(); }
};

// The case is built at the first call and shared by the rows after that. Only the measuring
// functions and the name search's keys call it, so registering writes no files, and the building
// is done before FirstPage or FirstPageFloor is entered, outside their timing.
ReportCase& Reports() {
  static ReportCase c;
  return c;
}

}  // namespace

void RegisterReportRows() {
  const WholeFile invoices{std::string(kInvoiceFile), InvoiceRecord::kLength};
  const WholeFile customers{std::string(kCustomerFileName), CustomerRecord::kLength};
  const WholeFile year{YearFileName("2026"), DayTotalsRecord::kLength};
  struct ReportRow {
    const char* name;
    const char* operation;
    Dialogue dialogue;
    std::function<std::string()> keys;  // asked when measured (the name search's needs the case)
    // The blank closing a number in these texts matters: " 1 " is not met by a row beginning with
    // " 10".
    PageCheck check;
    std::vector<WholeFile> files;
    int lines;
    const char* floor_label;
  };
  // Static because the lambdas registered below hold references to these rows and run after this
  // function has returned; a local vector would be gone by then.
  static const std::vector<ReportRow> rows = {
      {"report/invoices-all",
       "first page of all invoices by number, 50000 invoices",
       InvoicesByNumber,
       [] { return std::string("{ENTER}"); },
       {4, " 1 "},
       {invoices},
       16,
       "INVOICE read whole + 16 rows"},
      {"report/invoice-last",
       "the last invoice by its number, 50000 invoices",
       InvoicesByNumber,
       [] { return std::string("50000{ENTER}"); },
       {4, " 50000 "},
       {invoices},
       1,
       "INVOICE read whole + 1 row"},
      {"report/invoices-date",
       "first page of the invoices of the last day, 50000 invoices",
       InvoicesByDate,
       [] { return std::string("12/31/2026{ENTER}"); },
       {4, "12/31/2026"},
       {invoices, customers},
       16,
       "INVOICE, CUSTOMER read whole + 16 rows"},
      {"report/invoices-name",
       "first page of one customer's invoices by name, 50000 invoices",
       InvoicesByName,
       [] {
         const CustomerRecord& w = Reports().wanted;
         return TrimRight(w.LastName()) + "{ENTER}" + TrimRight(w.FirstName()) + "{ENTER}";
       },
       {3, "INVOICE NUMBER"},
       {invoices, customers},
       16,
       "INVOICE, CUSTOMER read whole + 16 rows"},
      {"report/daily",
       "the daily sales report of one day",
       DailySalesReport,
       [] { return std::string("12/31/2026{ENTER}"); },
       {2, "          DAILY SALES FOR  12/31"},
       {year},
       1,
       "year file read whole + 1 row"},
      {"report/monthly",
       "first page of the monthly sales report, every day with sales",
       MonthlySalesReport,
       [] { return std::string("DEC{ENTER}2026{ENTER}"); },
       {5, "DEC 1 "},
       {year},
       16,
       "year file read whole + 16 rows"},
      {"report/yearly",
       "the yearly sales report, every day with sales",
       YearlySalesReport,
       [] { return std::string("2026{ENTER}"); },
       {5, "JAN"},
       {year},
       14,
       "year file read whole + 14 rows"},
  };
  for (const ReportRow& r : rows) {
    AddFirstPageRow(
        r.operation, r.name,
        [&r](benchmark::State& state) {
          // No snapshot is passed, so the files are not put back between iterations: a dialogue
          // listed here must leave them as it found them.
          FirstPage(state, Reports().inst(), r.dialogue, r.keys(), r.check);
        },
        [&r](benchmark::State& state) {
          FirstPageFloor(state, Reports().inst(), r.files, r.lines);
        },
        r.floor_label);
  }
}

}  // namespace shelfward::bench
