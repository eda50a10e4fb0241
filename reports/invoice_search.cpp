#include "reports/invoice_search.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "customers/customer_record.h"
#include "forms/dialogue.h"
#include "ledger/invoice_record.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr std::string_view kInvoiceFileName = "INVOICE.DAT";
constexpr std::string_view kCashCustomer = "CASH CUSTOMER";
constexpr std::string_view kAmountPicture = "$####.##";
constexpr std::string_view kNumberHeading =
    "INVOICE NUMBER      DATE     CUSTOMER NAME                     PURCHASE AMOUNT";
constexpr std::string_view kDateHeading =
    "DATE         INVOICE NUMBER   CUSTOMER NAME                    PURCHASE AMOUNT";
constexpr std::string_view kNameHeading = "INVOICE NUMBER      DATE       PURCHASE AMOUNT";
// A page of a list holds the rows 4 to 19.
constexpr int kFirstListRow = 4;
constexpr int kPageEndRow = 20;
constexpr std::string_view kNextPagePrompt = "PRESS <RETURN> TO SEE NEXT PAGE>";

std::string Mid(std::string_view s, std::size_t from, std::size_t n) {
  return from >= s.size() ? std::string() : std::string(s.substr(from, n));
}
std::string Right(std::string_view s, std::size_t n) {
  return std::string(s.size() <= n ? s : s.substr(s.size() - n));
}

// The two files of a search, opened for reading; CUSTOMER.DAT is looked for first.
struct SearchFiles {
  RecordFile customers;
  RecordFile invoices;

  explicit SearchFiles(const Installation& inst)
      : customers(inst.dir.OpenRecordsToRead(kCustomerFileName, CustomerRecord::kLength)),
        invoices(inst.dir.OpenRecordsToRead(kInvoiceFileName, InvoiceRecord::kLength)),
        last_customer_(std::min<std::int64_t>(inst.caps.CustomerSlots(), customers.Count())),
        last_invoice_(std::min<std::int64_t>(inst.caps.InvoiceSlots, invoices.Count())) {}

  // Calls `each` with every invoice in record order, up to the first free record or until
  // `each` returns false.
  // The records are read a block at a time.
  void Scan(const std::function<bool(std::int64_t, const InvoiceRecord&)>& each) const {
    constexpr std::int64_t kBlock = 512;
    std::vector<std::uint8_t> block;
    for (std::int64_t first = 1; first <= last_invoice_; first += kBlock) {
      const std::int64_t count = std::min(kBlock, last_invoice_ - first + 1);
      block.resize(static_cast<std::size_t>(count) * InvoiceRecord::kLength);
      invoices.ReadRange(first, block);
      for (std::int64_t i = 0; i < count; ++i) {
        InvoiceRecord invoice;
        const auto at = block.begin() + i * static_cast<std::ptrdiff_t>(InvoiceRecord::kLength);
        std::copy(at, at + static_cast<std::ptrdiff_t>(InvoiceRecord::kLength),
                  invoice.bytes.begin());
        if (invoice.Status() == 254 || !each(first + i, invoice)) return;
      }
    }
  }

  // The customer record an invoice of a customer on file leads to; nothing when its slot lies
  // outside the customer file (a damaged invoice). CUSTOMER.DAT is read whole at the first
  // call: a search by name asks about every invoice of a customer on file.
  std::optional<CustomerRecord> CustomerOf(const InvoiceRecord& invoice) const {
    const std::int32_t slot = invoice.CustomerSlot();
    if (slot < 1 || slot > last_customer_) return std::nullopt;
    if (customer_bytes_.empty()) {
      customer_bytes_.resize(static_cast<std::size_t>(last_customer_) * CustomerRecord::kLength);
      customers.ReadRange(1, customer_bytes_);
    }
    CustomerRecord r;
    const auto at =
        customer_bytes_.begin() + (slot - 1) * static_cast<std::ptrdiff_t>(CustomerRecord::kLength);
    std::copy(at, at + static_cast<std::ptrdiff_t>(CustomerRecord::kLength), r.bytes.begin());
    return r;
  }

  // The customer name of the by-number and by-date lists.
  std::string ListedName(const InvoiceRecord& invoice, bool by_date) const {
    if (invoice.CustomerKind() == 0) return std::string(kCashCustomer);
    if (invoice.CustomerKind() == 1) return invoice.CustomerName();
    auto customer = CustomerOf(invoice);
    if (!customer) return "";
    std::string name = TrimRight(customer->FirstName()) + " " + TrimRight(customer->LastName());
    // An empty customer record behind a sale: the by-date list calls it a cash sale.
    if (by_date && name[0] == '\0') return std::string(kCashCustomer);
    return name;
  }

 private:
  std::int64_t last_customer_;
  std::int64_t last_invoice_;
  mutable std::vector<std::uint8_t> customer_bytes_;
};

// A text field of a record, as stored.
template <class R>
std::string_view Field(const R& record, std::size_t offset, std::size_t width) {
  return {reinterpret_cast<const char*>(record.bytes.data() + offset), width};
}

// True when the stored text, its blanks at both ends taken off and upper-cased, is `wanted`
// (the search compares every invoice's name this way; nothing is copied).
bool SameName(std::string_view stored, std::string_view wanted) {
  const std::size_t begin = stored.find_first_not_of(' ');
  if (begin == std::string_view::npos) return wanted.empty();
  stored = stored.substr(begin, stored.find_last_not_of(' ') - begin + 1);
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != wanted[i]) return false;
  }
  return true;
}

std::string NumberText(std::int32_t number) { return DoubleToText(number) + " "; }

// Puts a field of a list line at its column (counted from 1), over what stands there.
void Place(std::string& line, int col, std::string_view text) {
  const auto at = static_cast<std::size_t>(col - 1);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
}
std::string Amount(double total) { return FormatPicture(kAmountPicture, PictureValue{total}); }

// The whole screen as the window again after a list, the cursor on the row under its last line;
// when Escape stopped the list, under the page prompt on `prompt_row`.
void EndListing(Console& con, ListingDestination& screen, bool completed, int prompt_row) {
  screen.EndPageReads();
  const int row = completed ? con.screen().CursorRow() : prompt_row + 1;
  screen.RestoreWindow();
  con.MoveCursor(row, 1);
}

}  // namespace

std::string InvoiceDateText(double sale_date) {
  const std::string digits = Trim(DoubleToText(sale_date));
  const std::string year = Right(digits, 4);
  if (sale_date < TextToNumber("1001" + year))
    return "0" + Mid(digits, 0, 1) + "/" + Mid(digits, 1, 2) + "/" + year;
  return Mid(digits, 0, 2) + "/" + Mid(digits, 2, 2) + "/" + year;
}

double WantedDateNumber(std::string_view date_text) {
  return TextToNumber(Mid(date_text, 0, 2) + Mid(date_text, 3, 2) + Right(date_text, 4));
}

void InvoicesByNumber(Console& con, const Installation& inst) {
  const SearchFiles files(inst);
  con.ClearScreen();
  con.MoveCursor(5, 1);
  const std::string answer = con.AskLine("ENTER INVOICE NUMBER OR <RETURN> FOR ALL: ", true);

  auto list_line = [&](const InvoiceRecord& invoice) {
    std::string line;
    Place(line, 1, NumberText(invoice.InvoiceNumber()));
    Place(line, 18, InvoiceDateText(invoice.SaleDate()));
    Place(line, 30, files.ListedName(invoice, false));
    Place(line, 70, Amount(invoice.SaleTotal()));
    return line;
  };

  if (!answer.empty()) {
    con.ClearScreen();
    con.ShowAt(1, 35, "INVOICE NUMBER " + answer);
    con.ShowAt(3, 1, kNumberHeading);
    con.MoveCursor(kFirstListRow, 1);
    const auto wanted = static_cast<float>(TextToNumber(answer));
    files.Scan([&](std::int64_t, const InvoiceRecord& invoice) {
      if (static_cast<double>(invoice.InvoiceNumber()) != wanted) return true;
      con.ShowLine(list_line(invoice));
      return false;
    });
  } else {
    con.ClearScreen();
    con.ShowAt(1, 28, "SALES INVOICES BY NUMBER");
    con.ShowLine();
    con.ShowAt(3, 1, kNumberHeading);
    // Pages of 16 on rows 4 to 19, the page prompt on row 20. Every invoice ends a page entry,
    // so a list of exactly 16 ends on an empty page of its own.
    ListingDestination screen(
        con, ListDevice::Screen,
        {16, kFirstListRow, kPageEndRow, kNextPagePrompt, PageWait::Line, true});
    screen.ReadPagesFrom(inst.dir);
    bool more = true;
    int listed = 0;
    files.Scan([&](std::int64_t, const InvoiceRecord& invoice) {
      screen.Line(list_line(invoice));
      if (!(more = screen.EndEntry())) return false;
      if (++listed % 16 == 0) {
        // Later pages put their title further left.
        con.ShowAt(1, 1, std::string(80, ' '));
        con.ShowAt(1, 21, "SALES INVOICES BY NUMBER");
        con.MoveCursor(kFirstListRow, 1);
      }
      return true;
    });
    EndListing(con, screen, more, kPageEndRow);
  }
  con.AskLine("PRESS RETURN TO CONTINUE", true);
}

void InvoicesByDate(Console& con, const Installation& inst) {
  const SearchFiles files(inst);
  con.ClearScreen();
  con.ShowAt(1, 28, "SALES INVOICES BY DATE");
  con.ShowLine();
  con.MoveCursor(3, 1);
  const std::string answer = Trim(con.AskLine("ENTER DATE DESIRED (IN THE FORM mm/dd/yyyy)", true));

  con.ClearScreen();
  con.ShowAt(1, 28, "SALES INVOICES FOR " + answer);
  con.ShowAt(3, 1, kDateHeading);
  // Pages of 16 as in the list by number; a page turns only when another invoice follows.
  ListingDestination screen(
      con, ListDevice::Screen,
      {16, kFirstListRow, kPageEndRow, kNextPagePrompt, PageWait::Line, true});
  screen.ReadPagesFrom(inst.dir);
  const double wanted = WantedDateNumber(answer);
  bool more = true, first = true;
  files.Scan([&](std::int64_t, const InvoiceRecord& invoice) {
    if (invoice.SaleDate() != wanted) return true;
    if (!first && !(more = screen.EndEntry())) return false;
    first = false;
    std::string line;
    Place(line, 1, answer);
    Place(line, 18, NumberText(invoice.InvoiceNumber()));
    Place(line, 30, files.ListedName(invoice, true));
    Place(line, 70, Amount(invoice.SaleTotal()));
    screen.Line(line);
    return true;
  });
  EndListing(con, screen, more, kPageEndRow);
  con.AskLine("PRESS RETURN TO CONTINUE", true);
}

void InvoicesByName(Console& con, const Installation& inst) {
  const SearchFiles files(inst);
  std::string first, last;
  std::vector<std::int64_t> matches;
  for (;;) {
    con.ClearScreen();
    con.ShowAt(1, 29, "INVOICE SEARCH BY NAME");
    con.MoveCursor(2, 1);
    last = UpperCase(Trim(con.AskLine("ENTER THE LAST NAME      ", false)));
    first = UpperCase(Trim(con.AskLine("ENTER THE FIRST NAME     ", false)));
    const std::string full = first + " " + last;
    matches.clear();
    files.Scan([&](std::int64_t n, const InvoiceRecord& invoice) {
      bool match = false;
      if (invoice.CustomerKind() == 0 || invoice.CustomerKind() == 1) {
        match = SameName(
            Field(invoice, InvoiceRecord::kCustomerName, InvoiceRecord::kCustomerNameWidth), full);
      } else if (auto customer = files.CustomerOf(invoice)) {
        // Names are kept as typed; the search compares them in upper case, as it takes them.
        match =
            SameName(Field(*customer, CustomerRecord::kLastName, CustomerRecord::kLastNameWidth),
                     last) &&
            SameName(Field(*customer, CustomerRecord::kFirstName, CustomerRecord::kFirstNameWidth),
                     first);
      }
      if (match) matches.push_back(n);
      return true;
    });
    if (!matches.empty()) break;
    con.ShowLine("NAME NOT FOUND");
    if (!AskYesNo(con, "DO YOU WANT TO LOOK FOR ANOTHER NAME? Y OR N", true, YesNo::No)) return;
  }

  con.ClearScreen();
  con.ShowAt(1, 27, "INVOICE LIST FOR " + first + " " + last);
  con.ShowAt(3, 1, kNameHeading);
  // Pages of 16 on rows 4 to 19, the page prompt on row 21; every match is listed.
  ListingDestination screen(con, ListDevice::Screen,
                            {16, kFirstListRow, 21, {}, PageWait::Line, false});
  screen.ReadPagesFrom(inst.dir);
  bool more = true;
  for (std::size_t i = 0; more && i < matches.size(); ++i) {
    const auto invoice = files.invoices.Get<InvoiceRecord>(matches[i]);
    std::string line;
    Place(line, 1, NumberText(invoice.InvoiceNumber()));
    Place(line, 18, InvoiceDateText(invoice.SaleDate()));
    Place(line, 35, Amount(invoice.SaleTotal()));
    screen.Line(line);
    if ((i + 1) % 16 == 0) con.ShowAt(21, 1, "PRESS RETURN FOR NEXT PAGE");
    more = screen.EndEntry();
  }
  EndListing(con, screen, more, 21);
  con.AskLine("PRESS ANY KEY TO CONTINUE", true);
}

}  // namespace shelfward
