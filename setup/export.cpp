/*
 * Turns an installation into nine CSV tables held in memory, then writes them out as files. Each
 * table has a function that opens its record files for reading, passes over what is not in use and
 * turns the fields into text. The stock items are read once and handed to two of these functions,
 * since the component table can be built only by starting from the assemblies among them. Errors
 * from the stores pass through to the caller, except for a damaged chain of purchase lots, which
 * costs one blank field.
 */
#include "setup/export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <system_error>

#include "company/company_record.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "forms/dialogue.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "salesperson/salesperson_record.h"
#include "setup/csv.h"
#include "stock/stock_records.h"
#include "stock/stock_screens.h"
#include "stock/stock_store.h"
#include "store/record_backend.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

// The same 0 also marks a component that has a next link and a day whose totals are stored;
// Components and DayTotals compare those flags with it.
constexpr std::uint8_t kInUse = 0;  // the Status of a record in use in every keyed file

// The picture pads the number to a fixed width, which Trim takes off again. It also rounds to two
// decimals: a unit cost of 1.125 comes out as 1.13.
std::string Money(double value) { return Trim(FormatPicture("############.##", value)); }

// yyyy-mm-dd, or the stored number as it stands when it is no date.
std::string IsoDate(int year, int month, int day, double stored) {
  // A stored 0, for one, splits into month 0 and day 0 and so comes out as the plain number.
  if (month < 1 || month > 12 || day < 1 || day > 31) return Trim(DoubleToText(stored));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// A purchase date, mmddyy. The two-digit year is taken as 20yy up to 79 and as 19yy after.
std::string PurchaseDateIso(float mmddyy) {
  // Rounded to a whole number first, then cut up by division: 120126 gives month 12, day 1 and
  // year 26, so 2026-12-01.
  const long v = std::lround(mmddyy);
  const int yy = static_cast<int>(v % 100);
  return IsoDate(yy < 80 ? 2000 + yy : 1900 + yy, static_cast<int>(v / 10000),
                 static_cast<int>(v / 100 % 100), mmddyy);
}

// An invoice date, mmddyyyy.
std::string SaleDateIso(double mmddyyyy) {
  // A month below 10 has no leading zero in the number, so the parts are counted from the right:
  // 1052026 gives year 2026, day 5 and month 1.
  const long long v = std::llround(mmddyyyy);
  return IsoDate(static_cast<int>(v % 10000), static_cast<int>(v / 1000000),
                 static_cast<int>(v / 10000 % 100), mmddyyyy);
}

std::string YesNo(bool yes) { return yes ? "Y" : "N"; }

// Gives the records that in_use accepts, in file order, each with its record number. That number
// has to travel along because customers.csv and salespersons.csv show it and the record is not
// asked for it. The test is a parameter because salespersons are told apart by State(), not by
// Status().
template <class R>
std::vector<std::pair<std::int64_t, R>> RecordsInUse(const DataDir& dir, std::string_view name,
                                                     auto in_use) {
  const RecordFile file = dir.OpenRecordsToRead(name, R::kLength);
  std::vector<std::pair<std::int64_t, R>> out;
  for (std::int64_t n = 1; n <= file.Count(); ++n) {
    R r = file.Get<R>(n);
    if (in_use(r)) out.emplace_back(n, r);
  }
  return out;
}
// The usual case: Status() alone decides.
template <class R>
std::vector<std::pair<std::int64_t, R>> RecordsInUse(const DataDir& dir, std::string_view name) {
  return RecordsInUse<R>(dir, name, [](const R& r) { return r.Status() == kInUse; });
}

// The slot column is the record number, the value that customer_slot in invoices.csv refers to. A
// customer stored without a telephone has 0 there, which becomes an empty field.
CsvTable Customers(const DataDir& dir) {
  CsvTable csv({"slot", "telephone", "last_name", "first_name", "street", "city", "state", "zip"});
  for (const auto& [n, r] : RecordsInUse<CustomerRecord>(dir, kCustomerFileName))
    csv.AddRow({std::to_string(n), r.Phone() == 0 ? "" : TelephoneText(r.Phone()),
                CsvText(r.LastName()), CsvText(r.FirstName()), CsvText(r.Street()),
                CsvText(r.City()), CsvText(r.State()), CsvText(r.ZipCode())});
  return csv;
}

// The quantity on hand, as the stock screens count it: the sum of the item's purchase lots.
// Empty for an item whose chain of lots is damaged (setup --check names it).
std::string OnHand(const RecordFile& purchases, const StockRecord& item) {
  // The limit for lot numbers is the length of this very file, not the default capacity, so an
  // installation of another size is measured by its own records.
  Capacities caps;
  caps.PurchaseSlots = purchases.Count();
  try {
    // The error is caught for each item, so one bad chain does not stop the export of the others.
    return NumberTrimmed(LotTotalsIn(purchases, caps, item).quantity);
  } catch (const DamagedFile&) {
    return "";
  }
}

CsvTable StockItems(const DataDir& dir,
                    const std::vector<std::pair<std::int64_t, StockRecord>>& items) {
  CsvTable csv({"stock_number", "description", "unit", "taxable", "reorder_level", "assembly",
                "break_count", "price_1", "break_1", "price_2", "break_2", "price_3", "break_3",
                "price_4", "break_4", "price_5", "on_hand"});
  const RecordFile purchases = dir.OpenRecordsToRead("PURCHASE.DAT", PurchaseRecord::kLength);
  for (const auto& [n, r] : items) {
    // The break count is stored as a character. A blank, or anything else outside '0' to '4',
    // counts as 0, which leaves the item with price_1 alone.
    const char count_char = r.BreakCount();
    const int count = count_char >= '0' && count_char <= '4' ? count_char - '0' : 0;
    std::vector<std::string> row = {CsvText(r.StockNumber()),
                                    CsvText(r.Description()),
                                    UnitFormName(r.UnitCode()),
                                    CsvText(std::string(1, r.Taxable())),
                                    NumberTrimmed(r.ReorderLevel()),
                                    YesNo(r.IsAssembly()),
                                    std::to_string(count)};
    // Only the prices and breaks in use: price i for i <= count + 1, break i for i <= count.
    for (int i = 1; i <= 5; ++i) {
      // Unused places still get an empty field, so the row keeps the 17 columns of the header.
      // With a count of 2, price_1 to price_3 and break_1 to break_2 are filled; a price left over
      // in the record beyond that is not shown.
      row.push_back(i <= count + 1 ? Money(r.Price(i)) : "");
      if (i < 5) row.push_back(i <= count ? NumberTrimmed(r.Break(i)) : "");
    }
    row.push_back(OnHand(purchases, r));
    csv.AddRow(row);
  }
  return csv;
}

// The stock number is put in capitals here and in Locations, so that a lot entered as ab-100 can
// be matched with item AB-100 in stock_items.csv.
CsvTable PurchaseLots(const DataDir& dir) {
  CsvTable csv({"stock_number", "purchase_date", "quantity", "unit_cost"});
  for (const auto& [n, r] : RecordsInUse<PurchaseRecord>(dir, "PURCHASE.DAT"))
    csv.AddRow({UpperCase(CsvText(r.StockNumber())), PurchaseDateIso(r.PurchaseDate()),
                NumberTrimmed(r.PurchaseQuantity()), Money(r.PurchasePrice())});
  return csv;
}

CsvTable Locations(const DataDir& dir) {
  CsvTable csv({"stock_number", "location", "quantity"});
  for (const auto& [n, r] : RecordsInUse<LocationRecord>(dir, "LOCATE.DAT"))
    csv.AddRow({UpperCase(CsvText(r.StockNumber())), CsvText(r.LocationText()),
                std::to_string(r.LocationQuantity())});
  return csv;
}

// A component names its own item but not its assembly: the assembly is found by following
// each assembly's chain from its ComponentHead. A walk stops at a link outside the file or
// after as many steps as the file has records, so a damaged chain cannot loop.
CsvTable Components(const DataDir& dir,
                    const std::vector<std::pair<std::int64_t, StockRecord>>& items) {
  CsvTable csv({"assembly", "component", "quantity_required"});
  const RecordFile file = dir.OpenRecordsToRead("UNIT.DAT", ComponentRecord::kLength);
  for (const auto& [n, item] : items) {
    if (!item.IsAssembly()) continue;
    std::int64_t link = item.ComponentHeadSlot();
    // Following KIT-1 in the export test: the head is record 2, its next link leads to record 1,
    // and that one has no next link, so two rows come out in the order of the chain.
    for (std::int64_t steps = 0; link >= 1 && link <= file.Count() && steps < file.Count();
         ++steps) {
      const auto c = file.Get<ComponentRecord>(link);
      // A chain that leads into a free record ends there, and the rows found before it are kept.
      if (c.Status() != kInUse) break;
      csv.AddRow({CsvText(item.StockNumber()), CsvText(c.ComponentNumber()),
                  NumberTrimmed(c.QuantityRequired())});
      if (c.NextFlag() != kInUse) break;
      link = c.NextSlot();
    }
  }
  return csv;
}

CsvTable Invoices(const DataDir& dir) {
  CsvTable csv({"invoice_number", "date", "customer", "telephone", "customer_slot", "customer_name",
                "total"});
  auto invoices = RecordsInUse<InvoiceRecord>(dir, "INVOICE.DAT");
  // Records may lie in the file in another order than their numbers. The sort is stable, so
  // invoices with the same number keep their file order.
  std::stable_sort(invoices.begin(), invoices.end(), [](const auto& a, const auto& b) {
    return a.second.InvoiceNumber() < b.second.InvoiceNumber();
  });
  for (const auto& [n, r] : invoices) {
    // One field tells three cases apart: 0 is a cash sale, 1 a customer given by name, and any
    // other value is itself the telephone number, as in 2125551234.
    const double kind = r.CustomerKind();
    csv.AddRow({std::to_string(r.InvoiceNumber()), SaleDateIso(r.SaleDate()),
                kind == 0   ? "cash"
                : kind == 1 ? "by name"
                            : "by telephone",
                kind == 0 || kind == 1 ? "" : TelephoneText(kind),
                r.CustomerSlot() == 0 ? "" : std::to_string(r.CustomerSlot()),
                CsvText(r.CustomerName()), Money(r.SaleTotal())});
  }
  return csv;
}

// Every year file of the folder, by date; only the days whose totals were stored.
CsvTable DayTotals(const DataDir& dir) {
  CsvTable csv({"date", "sales", "tax", "total"});
  std::vector<int> years;
  std::error_code ec;
  // The whole name must match, so Y2026.DAT gives 2026 and names of another form are passed over.
  const std::regex name(R"(Y(\d{4})\.DAT)");
  auto note = [&](const std::string& file) {
    std::smatch m;
    if (std::regex_match(file, m, name)) years.push_back(std::stoi(m[1]));
  };
  // With a record backend the names come from it, not from a folder on disk.
  if (RecordBackend* backend = dir.Backend()) {
    for (const std::string& file : backend->FileNames()) note(file);
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(dir.root(), ec))
      note(entry.path().filename().string());
  }
  // When the folder cannot be opened, the iterator made with ec is already at its end: the loop
  // above does nothing, and the failure is seen only here.
  if (ec) throw DiskError("cannot read the folder " + dir.root().string() + ": " + ec.message());
  // Neither source of names is relied on for order; sorting the years puts the rows in order of
  // date.
  std::sort(years.begin(), years.end());
  for (int year : years) {
    const RecordFile file =
        dir.OpenRecordsToRead(YearFileName(std::to_string(year)), DayTotalsRecord::kLength);
    const int leap = LeapFlag(year);
    for (int month = 1; month <= 12; ++month) {
      const MonthRecords range = MonthRange(month, leap);
      // The records of a month lie together, so the day is the distance from the first one plus 1.
      // The second limit ends the walk early in a file shorter than a full year.
      for (int n = range.first; n <= range.last && n <= file.Count(); ++n) {
        const auto r = file.Get<DayTotalsRecord>(n);
        if (r.DayStatus() != kInUse) continue;
        csv.AddRow({IsoDate(year, month, n - range.first + 1, 0), Money(r.DaySales()),
                    Money(r.DayTax()), Money(r.DayTotal())});
      }
    }
  }
  return csv;
}

CsvTable Salespersons(const DataDir& dir) {
  CsvTable csv({"number", "name"});
  for (const auto& [n, r] : RecordsInUse<SalespersonRecord>(
           dir, kSalespersonFileName,
           [](const SalespersonRecord& s) { return s.State() == SalespersonState::InUse; }))
    csv.AddRow({std::to_string(n), CsvText(r.SalespersonName())});
  return csv;
}

// The one company record; no row while it is blank.
CsvTable Company(const DataDir& dir) {
  CsvTable csv({"name", "street", "city", "state", "zip", "telephone"});
  const RecordFile file = dir.OpenRecordsToRead(kCompanyFileName, CompanyRecord::kLength);
  if (file.Count() < 1) return csv;
  const auto r = file.Get<CompanyRecord>(1);
  std::vector<std::string> row = {CsvText(r.CompanyName()), CsvText(r.CompanyStreet()),
                                  CsvText(r.CompanyCity()), CsvText(r.CompanyState()),
                                  CsvText(r.CompanyZip()),  CsvText(r.CompanyPhone())};
  // The fields are trimmed by now, so a record of blanks counts as empty and leaves just the
  // header.
  if (std::any_of(row.begin(), row.end(), [](const std::string& f) { return !f.empty(); }))
    csv.AddRow(row);
  return csv;
}

}  // namespace

std::vector<ExportedFile> ExportInstallation(const DataDir& dir, const std::filesystem::path& out) {
  // Everything is read before the first file is written: a missing record file leaves OUT as
  // it was.
  const auto items = RecordsInUse<StockRecord>(dir, "STOCK.DAT");
  const std::pair<const char*, CsvTable> tables[] = {
      {"customers.csv", Customers(dir)},
      {"stock_items.csv", StockItems(dir, items)},
      {"purchase_lots.csv", PurchaseLots(dir)},
      {"locations.csv", Locations(dir)},
      {"components.csv", Components(dir, items)},
      {"invoices.csv", Invoices(dir)},
      {"day_totals.csv", DayTotals(dir)},
      {"salespersons.csv", Salespersons(dir)},
      {"company.csv", Company(dir)},
  };

  std::error_code ec;
  // Parent folders are made as well, and a folder that already exists is no error.
  std::filesystem::create_directories(out, ec);
  if (ec) throw DiskError("cannot create the folder " + out.string() + ": " + ec.message());
  const DataDir target(out);
  std::vector<ExportedFile> written;
  for (const auto& [name, csv] : tables) {
    // Files are replaced one after another. If one fails, those before it are already the new
    // ones.
    target.ReplaceWhole(name, csv.text());
    written.push_back({name, csv.rows()});
  }
  return written;
}

}  // namespace shelfward
