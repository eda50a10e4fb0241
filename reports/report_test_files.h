// Tests: a temporary data folder holding what the reports read: year sales files with chosen
// day totals, INVOICE.DAT with chosen invoices and CUSTOMER.DAT with chosen customers; and a
// script console to run one report on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/errors.h"
#include "console/script_backend.h"
#include "console/temp_folder.h"
#include "customers/customer_record.h"
#include "customers/customer_test_files.h"
#include "reports/year_file.h"
#include "sale/invoice_record.h"

namespace shelfward::testing {

class ReportFiles {
 public:
  explicit ReportFiles(int invoice_slots = 60) {
    inst.caps.CustomerPrimeSlots = 13;
    inst.caps.InvoiceSlots = invoice_slots;
    WriteEmptyCustomerFiles(inst.dir, inst.caps);
    RecordFile invoices = inst.dir.OpenOrCreateRecords("INVOICE.DAT", InvoiceRecord::kLength, true);
    for (int n = 1; n <= inst.caps.InvoiceSlots; ++n) invoices.Put(n, InvoiceRecord::Empty());
  }

  // The totals of one day (record number) of a year; the year file is created when missing.
  void Day(std::string_view year, int record, float sales, float tax) {
    CreateYearFile(inst.dir, year);
    RecordFile f = inst.dir.OpenRecords(YearFileName(year), DayTotalsRecord::kLength);
    DayTotalsRecord r = DayTotalsRecord::Empty();
    r.SetDayStatus(0);
    r.SetDaySales(sales);
    r.SetDayTax(tax);
    r.SetDayTotal(sales + tax);
    f.Put(record, r);
  }

  // Stores an invoice in the first free record, as the point of sale does.
  int invoices_stored = 0;
  void Invoice(std::int32_t number, double date, double total, double kind = 0,
               std::int32_t slot = 0, std::string_view name = "CASH CUSTOMER") {
    RecordFile f = inst.dir.OpenRecords("INVOICE.DAT", InvoiceRecord::kLength);
    InvoiceRecord r = InvoiceRecord::Empty();
    r.SetStatus(0);
    r.SetCustomerKind(kind);
    r.SetInvoiceNumber(number);
    r.SetSaleDate(date);
    r.SetSaleTotal(total);
    r.SetCustomerSlot(slot);
    r.SetCustomerName(name);
    f.Put(++invoices_stored, r);
  }

  void Customer(int slot, std::string_view last, std::string_view first, double phone) {
    RecordFile f = inst.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
    CustomerRecord r = CustomerRecord::Empty();
    r.SetStatus(CustomerRecord::kUsed);
    r.SetLastName(last);
    r.SetFirstName(first);
    r.SetPhone(phone);
    f.Put(slot, r);
  }

  TempFolder folder{"reports"};
  Installation inst{DataDir(folder.path()), Capacities{}};
};

// Runs one dialogue on a script console at 21 December 2026.
class ReportRun {
 public:
  template <class Dialogue>
  bool Run(Dialogue dialogue, const Installation& inst, std::string_view keys) {
    backend = std::make_unique<ScriptBackend>(keys, DateTime{2026, 12, 21, 10, 0, 0});
    con = std::make_unique<Console>(*backend);
    try {
      dialogue(*con, inst);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  std::string Row(int row) const { return TrimRight(con->screen().RowText(row)); }
  bool Showed(int row, int col, std::string_view text) const {
    return backend->Showed(row, col, text);
  }

  std::unique_ptr<ScriptBackend> backend;
  std::unique_ptr<Console> con;
};

}  // namespace shelfward::testing
