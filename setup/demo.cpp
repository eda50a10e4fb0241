/*
 * Builds a demonstration shop in a data folder: company, salespersons, stock, customers and the
 * sales of the thirty days before a given date. The tables hold the fixed part and DemoRandom
 * draws the rest, so the same date leads to the same choices. MakeDemoShop runs the steps in an
 * order they need: the installation comes first, then stock and customers, because the sales pick
 * from the lists those two steps return. Each sale is checked against the stock, priced, totalled
 * and closed before the next one is drawn.
 */
#include "setup/demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "company/company_record.h"
#include "company/firmcard.h"
#include "console/script_backend.h"
#include "customers/customer_keys.h"
#include "customers/customer_store.h"
#include "ledger/day_totals.h"
#include "ledger/invoice_file.h"
#include "ledger/settings.h"
#include "sale/sale.h"
#include "sale/sale_close.h"
#include "sale/sale_lines.h"
#include "salesperson/reproll.h"
#include "setup/installation.h"
#include "stock/stock_store.h"
#include "store/capacities.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

namespace chrono = std::chrono;

// A small generator of its own (the standard distributions differ between libraries, and the
// demo must be the same everywhere): 64-bit linear congruential, the high bits taken.
class DemoRandom {
 public:
  // The multiplication wraps at 64 bits, as unsigned arithmetic does. The shift leaves 31 bits, so
  // the value fits an int, and the remainder brings it into 0 to n - 1: Below(4) gives 0, 1, 2 or
  // 3. n must be above zero.
  int Below(int n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<unsigned>(n));
  }

 private:
  // The start is fixed and each draw moves it on, so adding, dropping or reordering a call of
  // Below changes all the draws after it.
  std::uint64_t state_ = 20261222;
};

// --- The shop's stock. Prices in dollars; cost is what one unit was bought for.
struct DemoItem {
  const char* number;
  const char* description;
  char unit;  // the unit codes of the entry form: 1 EACH, 2 POUND, 3 CASE, 4 SHEET, 5 CARTON
  float price, cost, reorder;
  int breaks;          // 0 to 4 price breaks at 10, 25, 50, 100, each price 8% below the last
  float stock;         // bought over three lots
  // The quantities need not add up to the stock: HAMMER-16 has a stock of 26 but 10 + 4 on its
  // places.
  const char* places;  // "SHELF:QTY" separated by blanks
};

// The sales pick items by their position here, so adding, moving or removing an entry changes the
// month's sales. NAIL-16D and CAULK-WHT start below their reorder level: 30 against 40, and 10
// against 12.
constexpr DemoItem kItems[] = {
    {"BOLT-14", "HEX BOLT 1/4 X 2", '1', 0.35f, 0.12f, 100, 4, 600, "A1-01:400 BACK-3:200"},
    {"BOLT-38", "HEX BOLT 3/8 X 3", '1', 0.55f, 0.20f, 80, 4, 400, "A1-02:400"},
    {"NUT-14", "HEX NUT 1/4", '1', 0.10f, 0.03f, 150, 2, 800, "A1-03:500 BACK-3:300"},
    {"NUT-38", "HEX NUT 3/8", '1', 0.15f, 0.05f, 100, 2, 500, "A1-04:500"},
    {"WASHER-14", "FLAT WASHER 1/4", '1', 0.05f, 0.01f, 200, 2, 1000, "A1-05:1000"},
    {"SCREW-DECK", "DECK SCREWS 3 IN 1 LB", '2', 6.49f, 3.10f, 20, 1, 60, "A2-01:60"},
    {"SCREW-DRY", "DRYWALL SCREWS 1 LB", '2', 5.99f, 2.80f, 20, 1, 50, "A2-02:50"},
    {"NAIL-8D", "COMMON NAILS 8D", '2', 2.29f, 0.95f, 40, 2, 90, "A2-03:90"},
    {"NAIL-16D", "COMMON NAILS 16D", '2', 2.49f, 1.05f, 40, 2, 30, "A2-04:30"},
    {"HAMMER-16", "CLAW HAMMER 16 OZ", '1', 14.99f, 7.20f, 6, 0, 26, "B1-01:10 WALL-2:4"},
    {"SAW-HAND", "HAND SAW 20 INCH", '1', 17.49f, 8.90f, 4, 0, 18, "B1-02:9"},
    {"TAPE-25", "TAPE MEASURE 25 FT", '1', 9.99f, 4.40f, 8, 1, 30, "B1-03:12 COUNTER:8"},
    {"LEVEL-24", "LEVEL 24 INCH", '1', 12.99f, 6.10f, 4, 0, 16, "B1-04:8"},
    {"DRIVER-SET", "SCREWDRIVER SET 6 PC", '1', 11.49f, 5.30f, 6, 0, 24, "B1-05:12"},
    {"PLIERS-8", "SLIP JOINT PLIERS 8 IN", '1', 8.79f, 3.90f, 6, 0, 18, "B1-06:4"},
    {"WRENCH-10", "ADJUSTABLE WRENCH 10 IN", '1', 13.29f, 6.40f, 5, 0, 20, "B1-07:10"},
    {"DRILL-BITS", "DRILL BIT SET 13 PC", '1', 19.99f, 9.80f, 4, 0, 16, "B2-01:10"},
    {"BIT-DRIVER", "DRIVER BIT #2 PHILLIPS", '1', 1.49f, 0.45f, 30, 2, 80, "B2-02:50 COUNTER:30"},
    {"GLUE-WOOD", "WOOD GLUE 8 OZ", '1', 4.29f, 1.90f, 12, 1, 30, "C1-01:30"},
    {"TAPE-DUCT", "DUCT TAPE 2 IN X 60 YD", '1', 6.99f, 3.00f, 12, 1, 36, "C1-02:24 COUNTER:12"},
    {"CAULK-WHT", "SILICONE CAULK WHITE", '1', 5.49f, 2.40f, 12, 1, 10, "C1-03:10"},
    {"PAINT-WHT", "LATEX PAINT WHITE 1 GAL", '1', 27.99f, 14.50f, 8, 1, 24, "D1-01:16 BACK-1:8"},
    {"PAINT-GRY", "LATEX PAINT GRAY 1 GAL", '1', 27.99f, 14.50f, 6, 1, 24, "D1-02:12"},
    {"PRIMER", "PRIMER 1 GAL", '1', 21.49f, 10.90f, 6, 0, 20, "D1-03:15"},
    {"ROLLER-9", "PAINT ROLLER 9 INCH", '1', 6.49f, 2.70f, 10, 1, 30, "D2-01:30"},
    {"TRAY-9", "PAINT TRAY 9 INCH", '1', 3.99f, 1.50f, 10, 1, 30, "D2-02:30"},
    {"BRUSH-2", "PAINT BRUSH 2 INCH", '1', 5.99f, 2.30f, 10, 1, 28, "D2-03:20 COUNTER:8"},
    {"SANDPAPER", "SANDPAPER 120 GRIT", '4', 0.79f, 0.25f, 50, 3, 200, "D2-04:200"},
    {"DROPCLOTH", "PLASTIC DROP CLOTH 9X12", '1', 3.49f, 1.20f, 10, 0, 25, "D2-05:25"},
    {"BULB-60", "LED BULB 60W 4 PACK", '5', 9.99f, 4.60f, 12, 2, 40, "E1-01:40"},
    {"CORD-25", "EXTENSION CORD 25 FT", '1', 15.99f, 7.80f, 6, 0, 12, "E1-02:5"},
    {"OUTLET", "DUPLEX OUTLET 15A", '1', 1.99f, 0.70f, 25, 2, 80, "E1-03:80"},
    {"SWITCH", "TOGGLE SWITCH 15A", '1', 2.29f, 0.85f, 25, 2, 60, "E1-04:60"},
    {"WIRE-14", "ROMEX WIRE 14-2 50 FT", '1', 42.99f, 24.00f, 4, 0, 14, "E2-01:8"},
    {"PIPE-TAPE", "PTFE THREAD TAPE", '1', 1.29f, 0.35f, 30, 2, 70, "F1-01:70"},
    {"WASHER-FAU", "FAUCET WASHER ASSORTMENT", '1', 3.79f, 1.40f, 10, 0, 20, "F1-02:20"},
    {"PLUNGER", "TOILET PLUNGER", '1', 8.49f, 3.80f, 4, 0, 12, "F1-03:9"},
    {"SALT-50", "WATER SOFTENER SALT 40LB", '3', 6.99f, 4.10f, 10, 1, 30, "YARD:30"},
    {"GLOVES-L", "WORK GLOVES LARGE", '1', 7.99f, 3.20f, 10, 1, 30, "G1-01:18 COUNTER:12"},
    {"LOCK-PAD", "PADLOCK 40MM", '1', 11.99f, 5.50f, 5, 0, 18, "G1-02:12"},
};

// The two assemblies: a kit and three components each.
struct DemoAssembly {
  const char* number;
  const char* description;
  float price;
  // All three must be filled, as StockTheShop stores every one.
  struct {
    const char* number;
    // How many go into one kit: KIT-DECK takes two of BIT-DRIVER.
    float required;
  } parts[3];
};

// Each part must carry a number found in kItems.
constexpr DemoAssembly kAssemblies[] = {
    {"KIT-PAINT", "PAINTING STARTER KIT", 14.99f, {{"ROLLER-9", 1}, {"TRAY-9", 1}, {"BRUSH-2", 1}}},
    {"KIT-DECK",
     "DECK REPAIR KIT",
     29.99f,
     {{"SCREW-DECK", 1}, {"BIT-DRIVER", 2}, {"GLUE-WOOD", 1}}},
};

// --- Customers. The telephone numbers are in the 555 exchange kept for examples.
struct DemoCustomer {
  const char* first;
  const char* last;
  const char* street;
  const char* city;
  const char* zip;
  double phone;  // 0: kept by name
};

// The order is a rule: MakeDemoShop picks by position, taking 0 to 29 as the customers with a
// telephone number and 30 to 34 as those kept by name. A new entry means changing those ranges
// too.
constexpr DemoCustomer kCustomers[] = {
    {"MARY", "JOHNSON", "14 ELM ST", "TROY", "12180", 5185550101},
    {"ROBERT", "SMITH", "220 OAK AVE", "TROY", "12180", 5185550102},
    {"LINDA", "WILLIAMS", "7 RIVER RD", "COHOES", "12047", 5185550103},
    {"JAMES", "BROWN", "31 MAPLE DR", "TROY", "12182", 5185550104},
    {"PATRICIA", "JONES", "9 HILL ST", "WATERVLIET", "12189", 5185550105},
    {"MICHAEL", "GARCIA", "118 FIFTH AVE", "TROY", "12180", 5185550106},
    {"BARBARA", "MILLER", "45 CHURCH ST", "COHOES", "12047", 5185550107},
    {"WILLIAM", "DAVIS", "3 PARK PL", "TROY", "12180", 5185550108},
    {"ELIZABETH", "RODRIGUEZ", "77 CANAL ST", "WATERVLIET", "12189", 5185550109},
    {"DAVID", "MARTINEZ", "250 STATE ST", "ALBANY", "12207", 5185550110},
    {"JENNIFER", "HERNANDEZ", "16 ORCHARD LN", "TROY", "12182", 5185550111},
    {"RICHARD", "LOPEZ", "88 MILL RD", "TROY", "12180", 5185550112},
    {"SUSAN", "GONZALEZ", "5 BIRCH CT", "COHOES", "12047", 5185550113},
    {"JOSEPH", "WILSON", "140 UNION ST", "ALBANY", "12207", 5185550114},
    {"JESSICA", "ANDERSON", "61 SPRING AVE", "TROY", "12180", 5185550115},
    {"THOMAS", "THOMAS", "23 LAKE RD", "WATERVLIET", "12189", 5185550116},
    {"SARAH", "TAYLOR", "410 BROADWAY", "TROY", "12180", 5185550117},
    {"CHARLES", "MOORE", "12 PINE ST", "COHOES", "12047", 5185550118},
    {"KAREN", "JACKSON", "96 FERRY ST", "TROY", "12180", 5185550119},
    {"DANIEL", "MARTIN", "2 SCHOOL ST", "ALBANY", "12207", 5185550120},
    {"NANCY", "LEE", "57 CEDAR AVE", "TROY", "12182", 5185550121},
    {"MATTHEW", "PEREZ", "301 RIVER ST", "TROY", "12180", 5185550122},
    {"LISA", "THOMPSON", "8 VALLEY VW", "COHOES", "12047", 5185550123},
    {"ANTHONY", "WHITE", "134 PEARL ST", "ALBANY", "12207", 5185550124},
    {"BETTY", "HARRIS", "19 WALNUT ST", "WATERVLIET", "12189", 5185550125},
    {"MARK", "SANCHEZ", "72 SECOND ST", "TROY", "12180", 5185550126},
    {"HELEN", "CLARK", "6 GRAND ST", "TROY", "12180", 5185550127},
    {"DONALD", "RAMIREZ", "205 HOOSICK ST", "TROY", "12180", 5185550128},
    {"SANDRA", "LEWIS", "44 CONGRESS ST", "TROY", "12180", 5185550129},
    {"PAUL", "ROBINSON", "11 ASH GROVE", "COHOES", "12047", 5185550130},
    {"CAROL", "WALKER", "3 FAIRVIEW AVE", "TROY", "12180", 0},
    {"STEVEN", "YOUNG", "90 OLD RD", "WATERVLIET", "12189", 0},
    {"DOROTHY", "ALLEN", "28 LIBERTY ST", "TROY", "12180", 0},
    {"KENNETH", "KING", "150 NORTH ST", "COHOES", "12047", 0},
    {"RUTH", "WRIGHT", "7 SUMMIT AVE", "TROY", "12182", 0},
};

// MakeDemoShop numbers the records from 1, so the first name is salesperson 1. The sales draw
// among exactly three names; a fourth would be put on file but never make a sale.
constexpr const char* kSalespersons[] = {"PAT MORGAN", "CHRIS NOLAN", "SAM OKAFOR"};

using Day = chrono::sys_days;

Day ParseDate(const std::string& mm_dd_yyyy) {
  unsigned m = 0, d = 0;
  int y = 0;
  // All three numbers must be read: "05-17" yields two and throws, instead of giving a date with a
  // year of zero.
  if (std::sscanf(mm_dd_yyyy.c_str(), "%2u-%2u-%4d", &m, &d, &y) != 3)
    throw std::invalid_argument("not a date: " + mm_dd_yyyy);
  return Day(chrono::year(y) / chrono::month(m) / chrono::day(d));
}

// "mm-dd-yyyy", the system date text.
std::string DateText(Day day) {
  const chrono::year_month_day ymd(day);
  char text[32];
  // The zero-padded widths matter, because PurchaseDate cuts this text by position.
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
  return text;
}

// The purchase-date number as the clerk types it: mm/dd/yy.
float PurchaseDate(Day day) {
  const std::string t = DateText(day);  // mm-dd-yyyy
  // Month, day and the last two digits of the year start at 0, 3 and 8: 03-09-2026 becomes
  // 03/09/26.
  return PurchaseDateNumber(t.substr(0, 2) + "/" + t.substr(3, 2) + "/" + t.substr(8, 2));
}

// Serves items and assemblies alike. `breaks` must be 0 to 4, since it is stored as a single digit
// and kBreaks has four entries.
StockRecord ItemRecord(const char* description, char unit, float price, float reorder, int breaks) {
  static constexpr float kBreaks[] = {10, 25, 50, 100};
  StockRecord r = StockRecord::Empty();
  r.SetDescription(description);
  r.SetUnitCode(unit);
  r.SetTaxable('Y');
  r.SetReorderLevel(reorder);
  r.SetBreakCount(static_cast<char>('0' + breaks));
  float p = price;
  r.SetPrice(1, p);
  // p carries over, so each reduction is taken off the last price and not off the first: BOLT-14
  // goes 0.35, 0.32, 0.29, 0.27, 0.25. For WASHER-14, 8% off 0.05 rounds back to 0.05, so the
  // one-cent rule makes it 0.04, and then 0.03.
  for (int i = 1; i <= breaks; ++i) {
    r.SetBreak(i, kBreaks[i - 1]);
    // 8% off, to the cent, and at least a cent.
    p = std::min(static_cast<float>(static_cast<int>(p * 92.0f + 0.5f)) / 100.0f, p - 0.01f);
    // Price 1 applies below the first break, so break i goes with price i + 1.
    r.SetPrice(i + 1, p);
  }
  return r;
}

// What the sales loop needs of an item: the slot to read its record from, and the amount bought,
// which decides how many are sold at a time.
struct ShopItem {
  std::int64_t slot;
  float stocked;  // what was bought of it (0 for an assembly)
};

// Stock: each item with three lots (bought 40 and 15 days before the first day of sales and 12
// days into the month) and its places; then the two assemblies. Returns the items in the order
// of the tables.
std::vector<ShopItem> StockTheShop(StockStore& store, Day first_sale_day) {
  std::vector<ShopItem> slots;
  // With a first sale day of 06-01 the lots are dated 04-22, 05-17 and 06-13.
  const Day bought[] = {first_sale_day - chrono::days(40), first_sale_day - chrono::days(15),
                        first_sale_day + chrono::days(12)};
  const float share[] = {0.5f, 0.3f, 0.2f};
  for (const DemoItem& d : kItems) {
    std::int64_t slot = 0;
    if (store.AddItem(d.number, ItemRecord(d.description, d.unit, d.price, d.reorder, d.breaks),
                      slot) != StoreResult::Done)
      throw std::runtime_error("the stock file is full");
    for (int lot = 0; lot < 3; ++lot) {
      // Cut to whole units, so the lots can hold slightly less than the table says: 26 hammers
      // become 13, 7 and 5, which is 25.
      const float quantity = static_cast<float>(static_cast<int>(d.stock * share[lot]));
      // Each lot a little dearer than the one before.
      const float cost = d.cost * (1.0f + 0.04f * static_cast<float>(lot));
      // The cost is rounded to the cent: HAMMER-16 at 7.20 is entered at 7.20, 7.49 and 7.78.
      store.AddLot(slot, d.number, PurchaseDate(bought[lot]), quantity,
                   static_cast<float>(static_cast<int>(cost * 100.0f + 0.5f)) / 100.0f);
    }
    std::vector<NewPlace> places;
    for (std::string_view rest = d.places; !rest.empty();) {
      // When no blank is left, find gives npos and min turns it into the end of the text.
      // "A1-01:400 BACK-3:200" is cut at 9, leaving "BACK-3:200" for the next round.
      const std::size_t end = std::min(rest.find(' '), rest.size());
      const std::string_view place = rest.substr(0, end);
      // Every place needs its colon and number; an empty piece, as from two blanks in a row, makes
      // stoi throw.
      const std::size_t colon = place.find(':');
      places.push_back(
          {std::string(place.substr(0, colon)),
           static_cast<std::int32_t>(std::stoi(std::string(place.substr(colon + 1))))});
      rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    }
    store.AddLocations(slot, d.number, places);
    slots.push_back({slot, d.stock});
  }
  for (const DemoAssembly& a : kAssemblies) {
    StockRecord r = ItemRecord(a.description, '6', a.price, 0, 0);
    // The sales loop tests this mark to choose between checking the parts and checking the item's
    // own lots.
    r.SetAssembly(true);
    std::int64_t slot = 0;
    if (store.AddItem(a.number, r, slot) != StoreResult::Done)
      throw std::runtime_error("the stock file is full");
    std::vector<NewPart> parts;
    // The result of FindItem is used without a test, so the parts must already be in stock. This
    // is why the assemblies come after the items.
    for (const auto& p : a.parts)
      parts.push_back({p.number, store.FindItem(p.number)->slot, p.required});
    store.AddComponents(slot, parts);
    slots.push_back({slot, 0});
  }
  // Run once, when items and assemblies are all in.
  store.RebuildStockIndex();
  return slots;
}

// The record as it stands on file, with its slot, kept in memory for the sales.
struct StoredCustomer {
  std::int64_t slot;
  CustomerRecord record;
};

std::vector<StoredCustomer> EnrolCustomers(CustomerStore& store, const Capacities& caps) {
  std::vector<StoredCustomer> stored;
  for (const DemoCustomer& d : kCustomers) {
    CustomerRecord data = CustomerRecord::Empty();
    data.SetFirstName(d.first);
    data.SetLastName(d.last);
    data.SetStreet(d.street);
    data.SetCity(d.city);
    data.SetState("NY");
    data.SetZipCode(d.zip);
    CustomerKey key;
    // A telephone number, where there is one, is the key and gives the home slot. Otherwise the
    // full name is the key, but the last name alone gives the slot.
    if (d.phone != 0) {
      key.phone = d.phone;
      key.home = CustomerKeySlot(caps, d.phone);
    } else {
      key.first = d.first;
      key.last = d.last;
      key.home = CustomerHomeSlot(caps, key.last);  // trims and upper-cases the name
    }
    std::int64_t slot = key.home;
    // NoRecord is the answer wanted here, and Add runs only after it. Any other result stops the
    // demo, naming the customer.
    if (store.Reserve(key, slot) != SeekResult::NoRecord ||
        store.Add(slot, key, data) != CustomerStore::Outcome::Done)
      throw std::runtime_error(std::string("the demo customer ") + d.last + " was not stored");
    // Read back instead of keeping `data`, which was never given the telephone number here;
    // CustomerOfSale takes the number from the record.
    stored.push_back({slot, store.Read(slot)});
  }
  return stored;
}

// The sale's customer as the point of sale takes it from a customer found on file.
SaleCustomer CustomerOfSale(const StoredCustomer& c) {
  SaleCustomer s;
  const CustomerRecord& r = c.record;
  // The kind is the telephone number itself, or 1 for a customer kept by name.
  s.kind = r.Phone() != 0 ? r.Phone() : 1;
  // The slot is narrowed to 16 bits, so it must not exceed 32767.
  s.slot = static_cast<std::int16_t>(c.slot);
  s.first_name = r.FirstName();
  s.last_name = r.LastName();
  s.street = r.Street();
  s.city = r.City();
  s.state = r.State();
  s.zip = r.ZipCode();
  return s;
}

}  // namespace

DemoSummary MakeDemoShop(const DataDir& dir, const std::string& today) {
  // Sales cover the thirty days up to the day before `today`: for 01-31-2026 they run from 01-01
  // to 01-30.
  const Day first_day = ParseDate(today) - chrono::days(30);
  const Installation inst{dir, Capacities{}};
  const std::string year = today.substr(today.size() - 4);
  // Comes before anything else touches the folder, since the steps below open the files of this
  // installation.
  CreateInstallation(dir, inst.caps, year);

  // The stores draw their notices ("NOW SORTING ...") on a console; here nobody watches it.
  ScriptBackend unseen;
  Console con(unseen);
  DemoSummary summary;

  CompanyRecord company = CompanyRecord::Empty();
  company.SetCompanyName("CORNER HARDWARE");
  company.SetCompanyStreet("12 MILL ROAD");
  company.SetCompanyCity("TROY");
  company.SetCompanyState("NY");
  company.SetCompanyZip("12180");
  company.SetCompanyPhone("(518) 555-0100");
  RecordFile company_file = OpenCompanyFile(dir);
  WriteCompany(dir, company_file, company);

  RecordFile salesmen = OpenSalespersonFile(dir);
  for (int n = 1; n <= static_cast<int>(std::size(kSalespersons)); ++n)
    WriteSalesperson(dir, salesmen, n, SalespersonRecord::InUse(kSalespersons[n - 1]));
  summary.salespersons = static_cast<int>(std::size(kSalespersons));

  StockStore stock(inst);
  const std::vector<ShopItem> items = StockTheShop(stock, first_day);
  summary.items = static_cast<int>(items.size());

  std::vector<StoredCustomer> customers;
  {
    // The store lives only inside this block; the sales work from the copies it returned.
    CustomerStore store(inst);
    customers = EnrolCustomers(store, inst.caps);
  }
  summary.customers = static_cast<int>(customers.size());

  // A month of sales: every day but Sunday, two to five sales a day, each of one to four lines.
  const float tax_rate = ReadTaxRate(dir);
  RecordFile invoices = dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
  // The last invoice number given out. It moves on only when a sale has been closed.
  float counter = ReadInvoiceCounter(dir, invoices, inst.caps);
  DemoRandom random;
  for (Day day = first_day; day < ParseDate(today); day += chrono::days(1)) {
    if (chrono::weekday(day) == chrono::Sunday) continue;
    const std::string date = DateText(day);
    // One set of totals per day, loaded before its first sale and handed to every CloseSale of
    // that day.
    DayTotals totals = LoadDayTotals(dir, date);
    // Two to five; fewer are closed if a sale ends up without lines.
    const int sales = 2 + random.Below(4);
    for (int s = 0; s < sales; ++s) {
      Sale sale;
      // Of the twenty values, 0 to 6 give a cash customer, 7 and 8 one of the five kept by name,
      // and 9 to 19 one of the thirty with a telephone number.
      const int who = random.Below(20);
      if (who < 7) {
        sale.customer.first_name = "CASH CUSTOMER";
      } else {
        sale.customer = CustomerOfSale(
            customers[static_cast<std::size_t>(who < 9 ? 30 + random.Below(5) : random.Below(30))]);
      }
      const int lines = 1 + random.Below(4);
      for (int l = 0; l < lines; ++l) {
        SaleLine line;
        // Every entry is equally likely to be picked, the assemblies included, and the same item
        // may come up twice in one sale.
        const auto pick = static_cast<std::size_t>(random.Below(static_cast<int>(items.size())));
        line.item_slot = items[pick].slot;
        const StockRecord item = stock.ItemAt(line.item_slot);
        line.stock_number = TrimRight(item.StockNumber());
        line.description = item.Description();
        // A few of a tool, more of small goods, and now and then enough of those for a break.
        const float stocked = items[pick].stocked;
        // Below 60 bought, 1 or 2 are sold; below 200, 1 to 4; from 200 up, 2 to 9, or one time in
        // six 10 to 29, which reaches the first break at 10. An assembly counts as 0 bought, so it
        // sells 1 or 2.
        const int q = stocked < 60           ? 1 + random.Below(2)
                      : stocked < 200        ? 1 + random.Below(4)
                      : random.Below(6) == 0 ? 10 + random.Below(20)
                                             : 2 + random.Below(8);
        // What the point of sale would refuse (more than the lots hold) is not sold.
        const bool enough =
            item.IsAssembly()
                ? AssemblyAvailability(con, stock, sale, item, static_cast<float>(q), std::nullopt)
                : static_cast<float>(q) <=
                      AvailableForLine(stock, sale, line.item_slot, item, std::nullopt);
        // The line is dropped and not tried again with a smaller quantity, so a sale can have
        // fewer lines than were drawn.
        if (!enough) continue;
        PriceLine(line, item, static_cast<float>(q), tax_rate);
        sale.lines.push_back(line);
      }
      // Left before a number is taken, so an empty sale makes no gap in the invoice numbers.
      if (sale.lines.empty()) continue;
      sale.invoice_number = counter + 1;
      sale.date_text = date;
      char now[32];
      // Spreads the day's sales over the hours from 9, in order: five sales fall in the hours 9,
      // 10, 12, 13 and 15. The hour stays below 17 because s is less than `sales`.
      std::snprintf(now, sizeof now, "%02d:%02d:00", 9 + s * 8 / sales, random.Below(60));
      sale.time_text = SaleTimeText(now);
      // Needs all the lines in place, and must come before the sale is closed.
      CountTotals(sale);
      // The name passes through a salesperson record, so the sale carries it in the form that
      // record gives back.
      sale.salesperson_name =
          SalespersonRecord::InUse(kSalespersons[random.Below(3)]).SalespersonName();
      // A record number of 0 is taken to mean that the invoice was not stored.
      if (CloseSale(inst, stock, invoices, sale, date, totals).invoice_record == 0)
        throw std::runtime_error("the invoice file is full");
      counter = sale.invoice_number;
      ++summary.sales;
    }
  }
  return summary;
}

}  // namespace shelfward
