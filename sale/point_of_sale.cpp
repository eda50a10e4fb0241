#include "sale/point_of_sale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "company/company_record.h"
#include "customers/customer_file.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "forms/dialogue.h"
#include "ledger/day_totals.h"
#include "ledger/invoice_file.h"
#include "ledger/settings.h"
#include "ledger/year_file.h"
#include "sale/daily_total.h"
#include "sale/deduction.h"
#include "sale/invoice_print.h"
#include "sale/sale.h"
#include "sale/sale_close.h"
#include "sale/sale_lines.h"
#include "sale/sale_screen.h"
#include "salesperson/salesperson_record.h"
#include "stock/stock_store.h"
#include "store/operation.h"
#include "values/bytes.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr int kBlack = 0, kLightGrey = 7;

// Record 1 of COMPANY.DAT; a file that firmcard created empty reads as a blank record.
Company ReadCompany(const DataDir& dir) {
  const RecordFile file = dir.OpenRecords(kCompanyFileName, CompanyRecord::kLength);
  const auto r = file.Count() >= 1 ? file.Get<CompanyRecord>(1) : CompanyRecord::Empty();
  // The name alone decides: with a blank name the placeholders replace the whole record, even if
  // its street or telephone is filled in.
  if (Trim(r.CompanyName()).empty())
    return {"ANYNAME", "ANYSTREET", "ANYCITY", "ANYSTATE", "00000", "(000) 000-0000"};
  return {r.CompanyName(),  r.CompanyStreet(), r.CompanyCity(),
          r.CompanyState(), r.CompanyZip(),    r.CompanyPhone()};
}

// Whether SALESMAN.DAT holds any sales person in use (without one no sale can start).
bool AnySalesperson(const RecordFile& file) {
  // Records are numbered from 1, so the last one is Count() itself; an empty file skips the loop
  // and gives false.
  for (std::int64_t n = 1; n <= file.Count(); ++n)
    if (file.Get<SalespersonRecord>(n).SalespersonStatus() == SalespersonRecord::kInUse)
      return true;
  return false;
}

// Record n of SALESMAN.DAT; a number beyond a short file reads as a free record.
SalespersonRecord SalespersonAt(const RecordFile& file, std::int64_t n) {
  // Only the upper end is checked here. Callers must pass 1 or more, which EstablishSalesperson
  // ensures before a number is kept.
  return n <= file.Count() ? file.Get<SalespersonRecord>(n) : SalespersonRecord::Empty();
}

std::string AddressText(const SaleCustomer& c) {
  // Separators stay even when the fields are empty, so a cash customer shows as "ADDRESS:  ,".
  return TrimRight(c.street) + " " + TrimRight(c.city) + ", " + TrimRight(c.state) + " " + c.zip;
}

// Row 22 and 23: the customer (labels alone before one is identified) and the page number.
void ShowCustomerRows(Console& con, const SaleCustomer* c) {
  // Both rows are blanked first, because a shorter name or address would leave the tail of the
  // former customer standing.
  BlankRow(con, 22, 1, 80);
  BlankRow(con, 23, 1, 80);
  con.ShowAt(22, 1, "NAME: ");
  if (c) con.Show(TrimRight(c->first_name) + " " + TrimRight(c->last_name));
  con.ShowAt(22, 38, "PHONE: ");
  if (c) con.Show(c->phone_shown);
  con.ShowAt(22, 68, "PAGE NO.");
  if (c) con.Show(SingleToText(1));
  con.ShowAt(23, 1, "ADDRESS: ");
  if (c) con.Show(AddressText(*c));
}

void DrawSaleScreen(Console& con, const Company& company) {
  con.SetWindow(1, 24);
  con.ClearScreen();
  const std::string name = Trim(company.name);
  // Centres the name on column 40: the 7 letters of ANYNAME start at 40 - 3 = 37.
  con.ShowAt(1, 40 - static_cast<int>(name.size()) / 2, name);
  con.ShowAt(2, 28, "POINT OF SALE TRANSACTION");
  const std::array<std::pair<int, const char*>, 7> top = {{{1, "LINE"},
                                                           {8, "STOCK"},
                                                           {30, "ITEM"},
                                                           {44, "TAX"},
                                                           {53, "QUANITY"},
                                                           {65, "UNIT"},
                                                           {73, "TOTAL"}}};
  const std::array<std::pair<int, const char*>, 7> under = {{{2, "NO."},
                                                             {7, "NUMBER"},
                                                             {26, "DESCRIPTION"},
                                                             {43, "STATUS"},
                                                             {52, "PURCHASED"},
                                                             {64, "PRICE"},
                                                             {73, "PRICE"}}};
  for (auto [col, text] : top) con.ShowAt(4, col, text);
  for (auto [col, text] : under) con.ShowAt(5, col, text);
  // Sale line n of a page stands on row 5 + n, below the two heading rows 4 and 5.
  for (int n = 1; n <= kLinesPerPage; ++n)
    con.ShowAt(5 + n, 1, SingleToText(static_cast<float>(n)));
  con.ShowAt(20, 1, "STATUS: ");
  // The total begins at column 60 of the prompt row, which is why the prompts there are blanked
  // only up to column 59.
  con.ShowAt(20, 60, "TOTAL: ");
  ShowCustomerRows(con, nullptr);
}

// The sales-person step. False when the number was refused: the sale starts again.
bool EstablishSalesperson(Console& con, const RecordFile& salesmen, const Capacities& caps,
                          int& salesperson, bool& is_new) {
  // From the second accepted sale on, any key but Escape keeps the sales person. Escape goes on to
  // the number prompt with is_new still false, so a refused number leads back to this question and
  // the former sales person can still be kept.
  if (!is_new) {
    con.ShowAt(20, 9, "PRESS <ESC> TO CHANGE SALESMAN");
    if (con.WaitKey() != key::kEscape) return true;
    BlankRow(con, 20, 9, 59);
  }
  con.ShowAt(20, 9, "ENTER SALESMAN ID NUMBER (ALL NUMBERS)");
  const int n = static_cast<int>(*NumberAt(con, 20, 50, NumberKind::Integer));
  BlankRow(con, 20, 9, 59);
  // This check must come before the record is read, since 0 and negative numbers would otherwise
  // reach SalespersonAt.
  if (n < 1 || n > caps.SalespersonSlots) {
    ShowNotice(con, 20, 9, "INVALID ENTRY-TRY AGAIN", 3);
    return false;
  }
  const SalespersonRecord r = SalespersonAt(salesmen, n);
  // The first choice of a visit looks at the record's status, a later change at the first letter
  // of the name. A record in use without a name is therefore refused when the clerk changes over
  // to it.
  const bool refused =
      is_new ? r.SalespersonStatus() == SalespersonRecord::kFree : r.SalespersonName()[0] == ' ';
  if (refused) {
    // The bell takes a line of its own, so the message stands on the next row.
    con.MoveCursor(20, 9);
    con.ShowLine();
    ShowNotice(con, 21, 1, is_new ? "RECORD DOES NOT EXIST-TRY AGAIN" : "INVALID ENTRY-TRY AGAIN",
               3);
    return false;
  }
  // Only an accepted number replaces the sales person of the visit.
  salesperson = n;
  is_new = false;
  return true;
}

void ConfirmTaxRate(Console& con, const DataDir& dir, float& tax_rate) {
  con.ShowAt(20, 9, "CURRENT TAX RATE IS SET AT " + SingleToText(tax_rate) + " ");
  con.ShowAt(21, 9, "PRESS ENTER TO ACCEPT OR NEW TAX RATE (.XXX)");
  const std::string typed = AnswerAt(con, 21, 47, "(.");
  BlankRow(con, 20, 9, 59);
  BlankRow(con, 21, 9);
  if (typed.empty()) return;
  // The point is already on the screen; one typed again is not a second point.
  tax_rate = static_cast<float>(TextToNumber(typed[0] == '.' ? typed : "." + typed));
  WriteTaxRate(dir, tax_rate);
}

void CashCustomer(SaleCustomer& c) {
  // Starting from a fresh SaleCustomer drops the slot, address and telephone of whatever was there
  // before; the whole label goes into the first name and the last name stays empty.
  c = SaleCustomer{};
  c.first_name = "CASH CUSTOMER";
}

// The name asked after "LAST NAME: ..." (the first name typed at `first_col`).
std::string AskFirstName(Console& con, const std::string& last, std::string_view label,
                         int first_col) {
  // The label and the answer column belong together: "FIRST NAME: " has 12 characters from column
  // 36, so its answer starts at 48, and "FIRST NAME " with 11 starts at 47.
  BlankRow(con, 20, 9, 59);
  BlankRow(con, 21, 9);
  con.ShowAt(20, 9, "LAST NAME: " + last);
  con.ShowAt(20, 36, label);
  return AnswerAt(con, 20, first_col, "");
}

// Used only when a record was found, so a customer not on record keeps an empty address. The
// fields are copied as the record returns them; AddressText trims street, city and state when it
// joins them.
void TakeAddress(SaleCustomer& c, const CustomerRecord& r) {
  c.street = r.Street();
  c.city = r.City();
  c.state = r.State();
  c.zip = r.ZipCode();
}

void IdentifyCustomer(Console& con, RecordFile& customers, const Capacities& caps,
                      SaleCustomer& c) {
  con.ShowAt(20, 9, "ENTER TELEPHONE NUMBER:");
  con.ShowAt(21, 9, "OR ENTER RETURN FOR CUSTOMER WITHOUT TELEPHONE");
  const double phone = TelephoneEntry(con, 20, 34);
  BlankRow(con, 20, 9, 59);
  BlankRow(con, 21, 9);
  if (phone == 0) {
    con.ShowAt(20, 9, "CUSTOMER NOT ON RECORD - ENTER LAST NAME OR");
    con.ShowAt(21, 9, "PRESS RETURN FOR CASH CUSTOMER");
    std::string last = AnswerAt(con, 21, 42, "");
    if (last.empty()) {
      CashCustomer(c);
    } else {
      const std::string first = AskFirstName(con, last, "FIRST NAME: ", 48);
      std::int64_t slot = CustomerHomeSlot(caps, last);  // trims and upper-cases `last`
      c = SaleCustomer{};
      c.kind = 1;
      if (SeekCustomerSlot(customers, caps, first, last, 0, slot, SeekMode::Other) ==
          SeekResult::RecordFound) {
        const auto r = customers.Get<CustomerRecord>(slot);
        c.first_name = r.FirstName();
        c.last_name = r.LastName();
        TakeAddress(c, r);
      } else {
        c.first_name = first;
        c.last_name = last;
      }
      c.slot = static_cast<std::int16_t>(slot);
    }
  } else {
    std::int64_t slot = CustomerHomeSlot(caps, phone);
    if (FindCustomerSlot(customers, caps, "", "", phone, slot) == SeekResult::RecordFound) {
      const auto r = customers.Get<CustomerRecord>(slot);
      c = SaleCustomer{};
      c.kind = phone;
      c.slot = static_cast<std::int16_t>(slot);
      c.first_name = r.FirstName();
      c.last_name = r.LastName();
      TakeAddress(c, r);
      c.phone_shown = c.phone_printed = TelephoneText(r.Phone());
    } else {
      con.ShowAt(20, 9, "CUSTOMER NOT ON RECORD - PRESS RETURN FOR ");
      con.ShowAt(21, 9, "CASH CUSTOMER OR ENTER LAST NAME");
      const std::string last = AnswerAt(con, 21, 46, "");
      if (last.empty()) {
        CashCustomer(c);
      } else {
        const std::string first = AskFirstName(con, last, "FIRST NAME ", 47);
        // The invoice keeps the last slot the walk visited (the free slot it met, or the
        // chain's tail); a customer named by hand is listed by the name the invoice holds.
        c = SaleCustomer{};
        c.kind = 1;
        c.slot = static_cast<std::int16_t>(slot);
        c.first_name = first;
        c.last_name = last;
      }
    }
  }
  BlankRow(con, 20, 9, 59);
  BlankRow(con, 21, 9);
  ShowCustomerRows(con, &c);
}

void AskTaxExempt(Console& con, Sale& sale) {
  BlankRow(con, 20, 9, 59);
  BlankRow(con, 21, 9);
  // Cleared before the question, so that answering no leaves neither the flag nor an old number
  // behind.
  sale.tax_exempt = false;
  sale.tax_number.clear();
  if (!AskBracketedYesNo(con, 20, 9, "IS THIS A TAX EXEMPT SALE? Y OR N [N]")) return;
  for (;;) {
    BlankRow(con, 20, 9, 59);
    con.ShowAt(20, 9, "PLEASE ENTER TAX NUMBER :");
    const std::string first = AnswerAt(con, 20, 36, "");
    BlankRow(con, 20, 9, 59);
    con.ShowAt(20, 9, "ENTER TAX NUMBER AGAIN TO VERIFY: ");
    const std::string again = AnswerAt(con, 20, 46, "");
    BlankRow(con, 20, 9, 59);
    // Capitals do not matter in the comparison, but the first entry is kept as typed: "tx-1" and
    // "TX-1" agree and "tx-1" is stored. Two empty answers agree as well. Only agreement ends the
    // loop; there is no way back to the question before it.
    if (UpperCase(first) == UpperCase(again)) {
      sale.tax_exempt = true;
      sale.tax_number = first;
      return;
    }
    ShowNotice(con, 20, 9, "ENTERED DIFFERENT NUMBER-TRY AGAIN", 3);
  }
}

// The closing screen: invoice number, date and time, the totals and the customer.
void ShowClosedSale(Console& con, const Sale& sale) {
  // The screen is written from the sale alone and changes nothing in it, so SaleVisit can call
  // this again after a failed print has covered part of it.
  con.ShowAt(1, 1, "INVOICE NO. " + SingleToText(sale.invoice_number) + " ");
  con.ShowAt(1, 62, "DATE:  " + sale.date_text);
  con.ShowAt(2, 61, "TIME:  " + sale.time_text);
  if (sale.tax_exempt) {
    for (int row = 20; row <= 22; ++row) BlankRow(con, row, 9);
  } else {
    BlankRow(con, 21, 57);
  }
  con.ShowAt(20, 57, FormatPicture("TOTAL SALE    $####.##", double{sale.total_sale}));
  con.ShowAt(21, 57, FormatPicture("TOTAL TAX     $####.##", double{sale.total_tax}));
  con.ShowAt(22, 57, FormatPicture("GRAND TOTAL   $####.##", double{sale.grand_total}));
  con.ShowAt(23, 57, FormatPicture("NUMBER OF ITEMS #######", double{sale.items}));
  // The customer takes the left of rows 21 to 23; the totals stay on their right.
  for (int row = 21; row <= 23; ++row) BlankRow(con, row, 1, 56);
  const SaleCustomer& c = sale.customer;
  // Cuts the text to columns 1 to 56; a longer address would run into the totals, which start at
  // column 57.
  const auto left = [](std::string s) { return s.substr(0, std::min<std::size_t>(s.size(), 56)); };
  con.ShowAt(21, 1, left("NAME: " + JoinedName(c.first_name, c.last_name)));
  con.ShowAt(22, 1, left("ADDRESS: " + AddressText(c)));
  con.ShowAt(23, 1, left("PHONE: " + c.phone_shown));
}

// Closes the sale as one operation. A failure leaves every file as before; the clerk may try
// again or give the sale up. Returns whether the sale was stored (a sale the journal holds is
// stored even when writing its files failed: the clerk is told, never offered it again).
bool StoreSale(Console& con, const Installation& inst, StockStore& store, RecordFile& invoices,
               Sale& sale, DayTotals& day, bool& invoice_stored) {
  for (;;) {
    std::string reason;
    try {
      const ClosedSale closed = CloseSale(inst, store, invoices, sale, sale.date_text, day);
      invoice_stored = closed.invoice_record != 0;
      sale.invoice_number = closed.invoice_number;
      if (inst.dir.Writes().Unfinished()) {
        // Stored (the journal holds it); only writing its files failed: never offered again.
        for (int row = 20; row <= 24; ++row) BlankRow(con, row, 1);
        con.ShowAt(20, 1, "THE SALE IS STORED. WRITING ITS FILES FAILED; THEY ARE COMPLETED");
        con.ShowAt(21, 1, "WHEN THE PROGRAM ENDS OR AT ITS NEXT START. PRESS ANY KEY");
        con.WaitKey();
        for (int row = 20; row <= 21; ++row) BlankRow(con, row, 1);
        con.ShowAt(20, 1, "STATUS: ");
      }
      return true;
    } catch (const DiskError& e) {
      reason = e.what();
    } catch (const DamagedFile& e) {
      reason = e.what();
    } catch (const NotEnoughInventory& e) {
      // Another till sold the goods meanwhile.
      reason = e.what();
    }
    for (int row = 20; row <= 24; ++row) BlankRow(con, row, 1);
    con.ShowAt(20, 1, "THE SALE COULD NOT BE STORED - NO FILE WAS CHANGED");
    con.ShowAt(21, 1, reason.substr(0, 79));
    con.ShowAt(22, 1, "PRESS <R> TO TRY AGAIN OR ANY OTHER KEY TO GIVE UP THE SALE");
    const std::string k = con.WaitKey();
    for (int row = 20; row <= 22; ++row) BlankRow(con, row, 1);
    con.ShowAt(20, 1, "STATUS: ");
    if (UpperCase(k) != "R") return false;
  }
}

}  // namespace

double TelephoneEntry(Console& con, int row, int col) {
  // Places of the ten digits inside the template, counted from its opening bracket: 1 to 3 the
  // area code, 6 to 8 the next three, 10 to 13 the last four. With the field at column 34 the
  // fourth digit goes to column 40.
  static constexpr std::array<int, 10> kOffsets = {1, 2, 3, 6, 7, 8, 10, 11, 12, 13};
  // The field is black on light grey; the screen goes on in the colours it had.
  struct Restore {
    Console& con;
    int fg, bg;
    ~Restore() { con.SetColours(fg, bg); }
  } restore{con, con.screen().Foreground(), con.screen().Background()};
  // The guard above must be built before this call, as it remembers the colours in force at that
  // moment. Its destructor puts them back on the early return of 0 as well.
  con.SetColours(kBlack, kLightGrey);
  con.ShowAt(row, col, "(   )    -    ");
  std::array<std::string, 10> keys;
  std::size_t i = 0;
  for (;;) {
    // With ten keys in, the cursor waits behind the field for one more key. Backspace reopens the
    // tenth place; any other key takes the entry and is itself dropped.
    if (i == keys.size()) {
      con.MoveCursor(row, col + 15);
      if (con.WaitKey() != key::kBackspace) break;
      con.ShowAt(row, col + kOffsets[9], " ");
      i = 9;
      continue;
    }
    const int at = col + kOffsets[i];
    con.MoveCursor(row, at);
    const std::string k = con.WaitKey();
    // Enter ends the entry only in the first place, also when Backspace has led back there. Later
    // it fills a place like any other key and counts 0: 2, Enter, 25551234 gives 2025551234.
    if (i == 0 && k == key::kEnter) return 0;
    // Backspace clears the current place and the one before it, then steps back; the old key in
    // `keys` is overwritten by the next one typed. In the first place there is nothing to go back
    // to, so it is taken as an ordinary key.
    if (i > 0 && k == key::kBackspace) {
      con.ShowAt(row, at, " ");
      con.ShowAt(row, col + kOffsets[i - 1], " ");
      --i;
      continue;
    }
    keys[i] = k;
    // The cast keeps characters above 127 from turning negative where char is signed. Keys that
    // show as a blank still take up a place.
    const bool printable = k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32;
    con.ShowAt(row, at, printable ? k : " ");
    ++i;
  }
  double number = 0;
  for (const std::string& k : keys) {
    const bool digit = k.size() == 1 && k[0] >= '0' && k[0] <= '9';
    // A key that is no digit still shifts the number by one place, so the digits after it keep
    // their value. A double holds ten digits exactly, where a 32-bit integer would overflow.
    number = number * 10 + (digit ? k[0] - '0' : 0);
  }
  // A result is thus either 0 or at least 999999999, and can never be mistaken for customer kind
  // 1.
  return number < 999999999 ? 0 : number;
}

void SaleVisit(Console& con, const Installation& inst, float& tax_rate) {
  con.traps().SetCtrlCTrapping(true);
  struct TrapsOff {
    Console& con;
    ~TrapsOff() { con.traps().SetCtrlCTrapping(false); }
  } traps_off{con};

  const DataDir& dir = inst.dir;
  DayTotals day = LoadDayTotals(dir, con.Today());
  RecordFile invoices = dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
  float counter = ReadInvoiceCounter(dir, invoices, inst.caps);
  RecordFile customers = dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  const Company company = ReadCompany(dir);
  const RecordFile salesmen = dir.OpenRecords(kSalespersonFileName, SalespersonRecord::kLength);
  StockStore store(inst);
  if (!AnySalesperson(salesmen)) {
    DrawSaleScreen(con, company);
    con.ShowAt(20, 9, "NO SALES PERSON IS ON FILE - ADD ONE WITH REPROLL");
    con.ShowAt(21, 9, "PRESS ANY KEY TO RETURN TO THE MENU");
    con.WaitKey();
    return;
  }

  bool salesperson_new = true;
  int salesperson = 0;
  for (;;) {
    Sale sale;
    DrawSaleScreen(con, company);
    if (!EstablishSalesperson(con, salesmen, inst.caps, salesperson, salesperson_new)) continue;
    ConfirmTaxRate(con, dir, tax_rate);
    IdentifyCustomer(con, customers, inst.caps, sale.customer);
    EnterSaleLines(con, store, sale, tax_rate);
    AskTaxExempt(con, sale);

    con.SetWindow(1, 24);
    sale.invoice_number = counter + 1;
    sale.date_text = con.Today();
    sale.time_text = SaleTimeText(con.Now());
    CountTotals(sale);
    if (salesperson != 0)
      sale.salesperson_name = SalespersonAt(salesmen, salesperson).SalespersonName();

    bool invoice_stored = false;
    // A visit that runs into a new year makes that year's file at its first sale.
    const std::string year_file = YearFileName(YearOfDate(sale.date_text));
    const bool new_year_file = !dir.Exists(year_file);
    if (StoreSale(con, inst, store, invoices, sale, day, invoice_stored)) {
      counter = sale.invoice_number;
      ShowClosedSale(con, sale);
      if (new_year_file)
        con.ShowAt(19, 1,
                   year_file + " HAS BEEN CREATED - THE NEW YEAR'S DAILY TOTALS ARE KEPT IN IT");
      if (!invoice_stored)
        con.ShowAt(24, 1, "THE INVOICE FILE IS FULL - THIS INVOICE WAS NOT STORED");
      BlankRow(con, 20, 9, 56);
      // A printer that is not ready is asked about over rows 21 to 23, the screen put back.
      if (UpperCase(AnswerAt(con, 20, 9, "PRESS <P> TO PRINT INVOICE? ")) == "P")
        PrintInvoice(con, sale, company);
    }
    BlankRow(con, 20, 9, 56);
    if (AskBracketedYesNo(con, 20, 9, "IS THIS THE LAST SALE OF THE DAY? [N]")) {
      // The totals of the day shown, read from its own record: after midnight the last sale's
      // totals belong to the day before.
      const std::string today = con.Today();
      ShowDailyTotal(con, LoadDayTotals(dir, today), today);
      return;
    }
  }
}

}  // namespace shelfward
