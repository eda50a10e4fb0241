// Test helper for the real-terminal test of the reports: puts two sales on two days into an
// installation, as the point of sale leaves them: a cash sale on 12-20-2026 (invoice 1001,
// 50.00 + 4.00 tax) and a sale on 12-21-2026 to JOHN SMITH, on file by telephone in customer
// slot 5 (invoice 1002, 100.00 + 8.00 tax); their invoices in INVOICE.DAT and the two days'
// totals in Y2026.DAT.
//
// Usage: reports_tmux_fixture DATA-FOLDER
#include <iostream>

#include "reports/report_test_files.h"

namespace shelfward {
namespace {

void TwoSales(const DataDir& dir) {
  using testing::PutCustomer;
  using testing::PutDay;
  using testing::PutInvoice;
  RecordFile customers = dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  PutCustomer(customers, 5, "SMITH", "JOHN", 2125551234);

  RecordFile invoices = dir.OpenRecords("INVOICE.DAT", InvoiceRecord::kLength);
  PutInvoice(invoices, 1, 1001, 12202026, 54, 0, 0, "CASH CUSTOMER");
  PutInvoice(invoices, 2, 1002, 12212026, 108, 2125551234, 5, "JOHN SMITH");

  CreateYearFile(dir, "2026");
  RecordFile year = dir.OpenRecords(YearFileName("2026"), DayTotalsRecord::kLength);
  PutDay(year, DayRecordNumber("12", 20, 0), 50, 4);
  PutDay(year, DayRecordNumber("12", 21, 0), 100, 8);
}

}  // namespace
}  // namespace shelfward

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: reports_tmux_fixture DATA-FOLDER\n";
    return 2;
  }
  try {
    shelfward::TwoSales(shelfward::DataDir(argv[1]));
  } catch (const std::exception& e) {
    std::cerr << "reports_tmux_fixture: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
