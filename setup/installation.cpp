#include "setup/installation.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "company/company_record.h"
#include "console/errors.h"
#include "console/new_file.h"
#include "customers/customer_record.h"
#include "reports/year_file.h"
#include "sale/invoice_record.h"
#include "salesperson/salesperson_record.h"
#include "stock/stock_records.h"

namespace shelfward {
namespace {

// The menu files. Each holds exactly the lines its menu reads, ended by CR LF.
//
// MAINMENU.DAT: 19 whole lines shown from row 1, then 9 items shown at rows 2 to 10 from
// column 3. The program writes its prompt at row 13 from column 3 and the clock on row 19, so
// those rows stay empty; the items hold no comma (a comma would split an item in two).
const char* const kMainMenuLines[] = {
    "  SHELFWARD  -  INVENTORY CONTROL AND POINT OF SALE",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    // The nine items.
    "MAIN MENU",
    "---------",
    "1  CUSTOMERS: ADD - CHANGE - DELETE - LISTS AND LABELS",
    "2  STOCK: ITEMS - PURCHASES - LOCATIONS - LISTS",
    "3  POINT OF SALE",
    "4  SALES REPORTS AND INVOICE SEARCHES",
    "5  EXIT SHELFWARD",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "--------------------------------------------------------",
};

// CUSTMENU.DAT: 15 lines shown from row 5, each after 10 blanks.
const char* const kCustomerMenuLines[] = {
    "CUSTOMER MENU",
    "-------------",
    "",
    "1  ADD A CUSTOMER",
    "2  CHANGE A CUSTOMER",
    "3  DELETE A CUSTOMER",
    "4  CUSTOMER LIST BY NUMBER",
    "5  CUSTOMER LIST BY NAME",
    "6  CUSTOMER LIST BY TELEPHONE",
    "7  CUSTOMER LIST BY STATE",
    "8  CUSTOMER LIST BY ZIPCODE",
    "9  RETURN TO THE MAIN MENU",
    "",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "PRESS THE NUMBER OF YOUR CHOICE",
};

// STOKMENU.DAT: 12 lines shown from row 5, each after 8 blanks.
const char* const kStockMenuLines[] = {
    "STOCK MENU",
    "----------",
    "1  ADD A STOCK ITEM",
    "2  CHANGE A STOCK ITEM",
    "3  DELETE A STOCK ITEM",
    "4  INVENTORY LISTS",
    "5  REORDER LIST",
    "6  INVENTORY SUMMARY",
    "7  RETURN TO THE MAIN MENU",
    "",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "PRESS THE NUMBER OF YOUR CHOICE",
};

// SALEMENU.DAT: 12 lines shown from row 5, each after 5 blanks.
const char* const kSalesMenuLines[] = {
    "SALES REPORT MENU",
    "-----------------",
    "1  DAILY SALES REPORT",
    "2  MONTHLY SALES REPORT",
    "3  YEARLY SALES REPORT",
    "4  SALES INVOICES BY NUMBER",
    "5  SALES INVOICES BY DATE",
    "6  INVOICE SEARCH BY CUSTOMER NAME",
    "7  RETURN TO THE MAIN MENU",
    "",
    "ESC  COMMAND SHELL (TYPE EXIT TO RETURN)",
    "PRESS THE NUMBER OF YOUR CHOICE",
};

static_assert(std::size(kMainMenuLines) == 19 + 9);
static_assert(std::size(kCustomerMenuLines) == 15);
static_assert(std::size(kStockMenuLines) == 12);
static_assert(std::size(kSalesMenuLines) == 12);

template <std::size_t N>
std::string TextOf(const char* const (&lines)[N]) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// One installation run: knows the folder and collects what it created.
class Installer {
 public:
  Installer(const DataDir& dir, const std::function<void(const std::string&)>& created)
      : dir_(dir), created_(created) {}

  // A record file of `count` copies of `record`, after an optional first record.
  void Records(const std::string& name, ConstBytes record, std::int64_t count,
               ConstBytes first = {}) {
    if (dir_.Exists(name)) return;
    NewFile file(dir_, name);
    if (!first.empty()) {
      file.Write(first);
      --count;
    }
    file.WriteRepeated(record, count);
    if (file.Commit()) Created(name);
  }

  void Text(const std::string& name, std::string_view text) {
    if (dir_.Exists(name)) return;
    NewFile file(dir_, name);
    file.Write(text);
    if (file.Commit()) Created(name);
  }

  void Created(const std::string& name) {
    names_.push_back(name);
    if (created_) created_(name);
  }

  std::vector<std::string> Names() const { return names_; }

 private:
  const DataDir& dir_;
  const std::function<void(const std::string&)>& created_;
  std::vector<std::string> names_;
};

}  // namespace

void MakeFolder(const DataDir& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.root(), ec);
  if (!ec && !std::filesystem::is_directory(dir.root(), ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw DiskError("cannot create the folder " + dir.root().string() + ": " + ec.message());
}

std::vector<std::string> CreateInstallation(
    const DataDir& dir, const Capacities& caps, std::string_view year,
    const std::function<void(const std::string&)>& created) {
  MakeFolder(dir);

  Installer make(dir, created);
  make.Records("STOCK.DAT", StockRecord::Empty().span(), caps.StockSlots);
  make.Records("STOCK.INX", StockIndexEntry::Empty().span(), caps.StockSlots);

  make.Records(std::string(kCustomerFileName), CustomerRecord::Empty().span(),
               caps.CustomerSlots());
  for (const CustomerIndexInfo& index : kCustomerIndexes) {
    auto header = EmptyIndexHeaderImage(index.kind);
    auto entry = EmptyIndexEntryImage(index.kind);
    make.Records(std::string(index.file_name), entry, caps.CustomerPrimeSlots, header);
  }

  make.Records("PURCHASE.DAT", PurchaseRecord::Empty().span(), caps.PurchaseSlots);
  make.Records("LOCATE.DAT", LocationRecord::Empty().span(), caps.LocationSlots);
  make.Records("UNIT.DAT", ComponentRecord::Empty().span(), caps.ComponentSlots);
  make.Records("INVOICE.DAT", InvoiceRecord::Empty().span(), caps.InvoiceSlots);

  // The last invoice number used: the first sale becomes invoice 1.
  make.Text("INVOICE.INI", " 0\r\n");
  make.Text("TAX.INI", " .06\r\n");
  make.Text("OPENPAGE.INI", "PRESENT\r\n");
  make.Text("SALES.INI", std::string(year) + "\r\n");
  if (CreateYearFile(dir, year) == YearFileResult::Created) make.Created(YearFileName(year));

  make.Records(std::string(kCompanyFileName), CompanyRecord::Empty().span(), 1);
  make.Records(std::string(kSalespersonFileName), SalespersonRecord::Empty().span(),
               caps.SalespersonSlots);

  make.Text("MAINMENU.DAT", TextOf(kMainMenuLines));
  make.Text("CUSTMENU.DAT", TextOf(kCustomerMenuLines));
  make.Text("STOKMENU.DAT", TextOf(kStockMenuLines));
  make.Text("SALEMENU.DAT", TextOf(kSalesMenuLines));
  return make.Names();
}

}  // namespace shelfward
