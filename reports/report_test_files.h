// Tests: the records the point of sale and customer entry leave, and a temporary data folder
// holding what the reports read: year sales files with chosen day totals, INVOICE.DAT with
// chosen invoices and CUSTOMER.DAT with chosen customers; and a script console to run one
// report on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/script_backend.h"
#include "customers/customer_record.h"
#include "customers/customer_test_files.h"
#include "forms/test_kit.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "store/files.h"
#include "values/errors.h"

namespace shelfward::testing {

// A customer in use at a slot of CUSTOMER.DAT (the indexes are not touched).
inline void PutCustomer(RecordFile& customers, int slot, std::string_view last,
                        std::string_view first, double phone) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetStatus(CustomerRecord::kUsed);
  r.SetLastName(last);
  r.SetFirstName(first);
  r.SetPhone(phone);
  customers.Put(slot, r);
}

// A day's totals as the point of sale stores them: sales, tax and their sum.
inline void PutDay(RecordFile& year_file, int record, float sales, float tax) {
  DayTotalsRecord r = DayTotalsRecord::Empty();
  r.SetDayStatus(0);
  r.SetDaySales(sales);
  r.SetDayTax(tax);
  r.SetDayTotal(sales + tax);
  year_file.Put(record, r);
}

// An invoice in a record of INVOICE.DAT, its reserved bytes kept.
inline void PutInvoice(RecordFile& invoices, int record, std::int32_t number, double date,
                       double total, double kind, std::int32_t slot, std::string_view name) {
  InvoiceRecord r = invoices.Get<InvoiceRecord>(record);
  r.SetStatus(0);
  r.SetCustomerKind(kind);
  r.SetInvoiceNumber(number);
  r.SetSaleDate(date);
  r.SetSaleTotal(total);
  r.SetCustomerSlot(slot);
  r.SetCustomerName(name);
  invoices.Put(record, r);
}

class ReportFiles : public TestInstallation {
 public:
  explicit ReportFiles(int invoice_slots = 60) : TestInstallation({}, "reports") {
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
    PutDay(f, record, sales, tax);
  }

  // Stores an invoice in the first free record, as the point of sale does.
  int invoices_stored = 0;
  void Invoice(std::int32_t number, double date, double total, double kind = 0,
               std::int32_t slot = 0, std::string_view name = "CASH CUSTOMER") {
    RecordFile f = inst.dir.OpenRecords("INVOICE.DAT", InvoiceRecord::kLength);
    PutInvoice(f, ++invoices_stored, number, date, total, kind, slot, name);
  }

  void Customer(int slot, std::string_view last, std::string_view first, double phone) {
    RecordFile f = inst.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
    PutCustomer(f, slot, last, first, phone);
  }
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
