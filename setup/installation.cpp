/*
 * Fills a data folder with the files it lacks, leaving those already there as they are.
 * Compile-time checks first tie the shared file list to the names, record lengths and counts used
 * here. CreateInstallation then makes the folder and passes the record, settings and menu files to
 * one Installer, which skips names that exist, writes the rest through NewFile and reports a file
 * once its Commit succeeds. The year file is made by CreateYearFile but reported through the same
 * Installer, so the returned names keep the order of creation.
 */
#include "setup/installation.h"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "company/company_record.h"
#include "customers/customer_record.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "ledger/settings.h"
#include "ledger/year_file.h"
#include "salesperson/salesperson_record.h"
#include "shell/menu_files.h"
#include "shell/settings.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"
#include "store/installation.h"
#include "store/new_file.h"
#include "values/errors.h"

namespace shelfward {
namespace {

// The store's list of the installation's files (store/installation.h) agrees with every file's
// owner: the journal's bounds are read from it.
constexpr bool Listed(std::string_view name, std::size_t length) {
  // The first entry of that name decides; a name not in the list gives false, so a missing entry
  // stops the build just as a wrong length does.
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    if (file.name == name) return file.record_length == length;
  return false;
}
static_assert(Listed(kStockFileName, StockRecord::kLength));
static_assert(Listed(kStockIndexFileName, StockIndexEntry::kLength));
static_assert(Listed(kCustomerFileName, CustomerRecord::kLength));
static_assert(Listed(kPurchaseFileName, PurchaseRecord::kLength));
static_assert(Listed(kLocationFileName, LocationRecord::kLength));
static_assert(Listed(kComponentFileName, ComponentRecord::kLength));
static_assert(Listed(kInvoiceFileName, InvoiceRecord::kLength));
static_assert(Listed(kCompanyFileName, CompanyRecord::kLength));
static_assert(Listed(kSalespersonFileName, SalespersonRecord::kLength));
// The nine checks above and the customer indexes must account for the whole list, so an entry
// added there without a check here fails to compile.
static_assert(std::size(kInstalledRecordFiles) == 9 + kCustomerIndexes.size());
static_assert([] {
  for (const CustomerIndexInfo& index : kCustomerIndexes)
    if (!Listed(index.file_name, index.record_length)) return false;
  return true;
}());
// Menu files are checked by name. The 4 equals the number of settings files CreateInstallation
// writes with Line, which are only counted here.
static_assert([] {
  for (const MenuFile* menu : kMenuFiles)
    if (!IsInstalledTextFile(menu->name)) return false;
  return std::size(kInstalledTextFiles) == 4 + std::size(kMenuFiles);
}());
static_assert(kInstalledYearRecordLength == DayTotalsRecord::kLength &&
              kInstalledYearRecords == kYearFileRecords);

// One installation run: knows the folder and collects what it created.
class Installer {
 public:
  // Both arguments are kept as references, so the folder and the callback must outlive the
  // Installer.
  Installer(const DataDir& dir, const std::function<void(const std::string&)>& created)
      : dir_(dir), created_(created) {}

  // A record file of `count` copies of `record`, after an optional first record.
  void Records(const std::string& name, ConstBytes record, std::int64_t count,
               ConstBytes first = {}) {
    // Only the name is tested, not the length or content, and before NewFile starts a temporary
    // file.
    if (dir_.Exists(name)) return;
    NewFile file(dir_, name);
    if (!first.empty()) {
      // The first record takes one of the `count` places: with a count of 1000, one header and 999
      // copies are written, so the file still holds 1000 records.
      file.Write(first);
      --count;
    }
    file.WriteRepeated(record, count);
    // A false Commit means another file took the name meanwhile, so it is not reported as created.
    if (file.Commit()) Created(name);
  }

  void Text(const std::string& name, std::string_view text) {
    if (dir_.Exists(name)) return;
    NewFile file(dir_, name);
    file.Write(text);
    if (file.Commit()) Created(name);
  }

  // A settings file of one line, ended by CR LF.
  void Line(std::string_view name, std::string_view line) {
    Text(std::string(name), std::string(line) + "\r\n");
  }

  void Created(const std::string& name) {
    names_.push_back(name);
    // Calling an empty std::function would throw, and the callback is optional.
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
  // The first test keeps is_directory from overwriting an error of create_directories. The last
  // one reads `ec` again after is_directory, so a failure of that query keeps its own reason and
  // only a plain "no" becomes not_a_directory.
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
  make.Line(kInvoiceCounterFile, kInstalledInvoiceCounter);
  make.Line(kTaxRateFile, kInstalledTaxRate);
  make.Line(kOpeningPageFile, kInstalledOpeningPage);
  // On a rerun an existing settings file keeps the year it holds, while the year file is still
  // requested for the `year` passed in.
  make.Line(kSalesYearFile, year);
  if (CreateYearFile(dir, year) == YearFileResult::Created) make.Created(YearFileName(year));

  make.Records(std::string(kCompanyFileName), CompanyRecord::Empty().span(), 1);
  make.Records(std::string(kSalespersonFileName), SalespersonRecord::Empty().span(),
               caps.SalespersonSlots);

  for (const MenuFile* menu : kMenuFiles)
    make.Text(std::string(menu->name), InstalledMenuText(*menu));
  return make.Names();
}

}  // namespace shelfward
