// The database back end on a private local server (tests/database/pg_cluster.sh, started here
// with fsync, synchronous_commit and full_page_writes on: every commit reaches the disk): a
// customer add, a 5-line sale close and the first page of every list and report, each beside
// the same on the folder shop the database was copied from; and 8 tills closing sales at once on
// the same 10 items, beside one till closing as many one after another.
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/first_page.h"
#include "bench/shop.h"
#include "bench/table.h"
#include "customers/customer_keys.h"
#include "customers/customer_list.h"
#include "customers/customer_store.h"
#include "ledger/invoice_file.h"
#include "reports/invoice_search.h"
#include "reports/sales_reports.h"
#include "sale/sale_close.h"
#include "setup/database_modes.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_store.h"
#include "store/database/database_shop.h"
#include "values/testing/processes.h"

namespace shelfward::bench {
namespace {

// The private server, started on first use and stopped when the program ends.
class Server {
 public:
  // The process id in the state file's name keeps two runs at once apart. The host is the first
  // line of that file after the start; if the file can't be read, host_ stays empty, which is what
  // Up() reports.
  Server()
      : state_(std::filesystem::temp_directory_path() /
               ("shelfward-bench-pg." + std::to_string(::getpid()))) {
    // The leading space matters: Script appends this word straight after the closing quote of the
    // state file's path.
    Script("start", " durable");
    std::ifstream in(state_);
    std::getline(in, host_);
  }
  ~Server() { Script("stop", ""); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Up() const { return !host_.empty(); }
  // A new empty database; its connection string.
  std::string NewDatabase() {
    const std::string name = "bench" + std::to_string(++made_);
    // A connection needs a database that already exists, so the new one is created through
    // "postgres". The counter is raised before use: the first call makes bench1, the next bench2.
    PGconn* c = PQconnectdb(("host=" + host_ + " user=shelfward dbname=postgres").c_str());
    PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return "host=" + host_ + " user=shelfward dbname=" + name;
  }

 private:
  // Builds, for example, sh '<script>' start '<state file>' durable; the single quotes keep paths
  // with spaces in one piece. A failure is printed and not thrown, so the destructor can call this
  // too.
  void Script(const char* action, const char* extra) const {
    const std::string command = std::string("sh '") + SHELFWARD_PG_CLUSTER + "' " + action + " '" +
                                state_.string() + "'" + extra;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "pg_cluster %s failed\n", action);
  }
  std::filesystem::path state_;
  std::string host_;
  int made_ = 0;
};

// DatabaseCase's constructor makes the first call, so the server is complete before the case is.
// Statics are destroyed in reverse order, so the case's database installation goes before the
// server is stopped.
Server& TheServer() {
  static Server server;
  return server;
}

// A till folder over the database named by `conninfo`.
Installation TillOf(const TempFolder& folder, const std::string& conninfo, const Capacities& caps) {
  // Each call makes a DatabaseShop of its own, which is how the till processes of TillsAtOnce come
  // to have separate connections.
  DataDir dir(folder.path());
  dir.SetBackend(std::make_shared<DatabaseShop>(conninfo));
  return Installation{dir, caps};
}

// A float holds whole numbers exactly up to 16,777,216, so taking single units from 1,000,000
// loses nothing to rounding.
constexpr float kPlenty = 1e6f;  // a lot no benchmark sells out
// The same day that the daily report and the invoices-by-date page ask for as 12/31/2026, so sales
// closed by the timed rows add to what those pages show.
constexpr const char* kLastDay = "12-31-2026";

StockRecord BenchItem(int i) {
  StockRecord r = StockRecord::Empty();
  r.SetDescription("DB ITEM " + std::to_string(i));
  r.SetUnitCode('1');
  r.SetTaxable('Y');
  r.SetPrice1(2.5f);
  r.SetBreakCount('0');
  // The level is 2,000,000 against a lot of 1,000,000, so an item stays below it however much the
  // benchmarks sell.
  r.SetReorderLevel(kPlenty * 2);  // every item on the reorder list
  return r;
}

// `items` must not be empty, because its size is the divisor below. With no more lines than items,
// no item appears twice in one sale.
Sale BenchSale(const std::vector<std::int64_t>& items, int lines, std::size_t first) {
  Sale sale;
  sale.customer.first_name = "CASH CUSTOMER";
  for (int i = 0; i < lines; ++i) {
    SaleLine l;
    // Wraps round at the end of the list: of 40 items, a 3-line sale with `first` 39 takes items
    // 39, 0 and 1.
    l.item_slot = items[(first + static_cast<std::size_t>(i)) % items.size()];
    l.quantity = 1;
    l.unit_price = 2.5f;
    l.line_total = 2.5f;
    sale.lines.push_back(l);
  }
  // Each sale starts out with number 1, so TillsAtOnce finds distinct invoice numbers only if the
  // close gives each sale its own.
  sale.invoice_number = 1;
  // Comes after the loop because the totals are counted from the finished lines.
  CountTotals(sale);
  return sale;
}

// A default-size folder shop with 1300 customers, 40 items and 400 invoices over December, and
// the same shop copied into a database.
struct DatabaseCase {
  Shop shop{"bench-db"};
  std::vector<std::int64_t> items;
  std::string conninfo;
  // Declared before `db`, so the folder outlives the installation that works in it.
  TempFolder till{"bench-db-till"};
  std::optional<Installation> db;
  std::string wanted_last, wanted_first;  // a customer with invoices
  // Shared by the setup and both sides of AddCustomers: later customers continue the sequence and
  // don't repeat the ones stored here. The fixed seed gives the same shop on each run.
  std::mt19937 rng{21};

  // The folder shop is filled completely before it is copied, so both sides begin with the same
  // data. Either early return leaves `db` empty and the folder shop usable.
  DatabaseCase() {
    shop.AddRandomCustomers(rng, 1000, 300);
    const StoredCustomer& wanted = shop.customers().front();
    wanted_last = TrimRight(wanted.record.LastName());
    wanted_first = TrimRight(wanted.record.FirstName());
    StockStore store(shop.inst());
    for (int i = 0; i < 40; ++i) {
      const std::string number = "DB" + std::to_string(i);
      std::int64_t slot = 0;
      store.AddItem(number, BenchItem(i), slot);
      store.AddLot(slot, number, 10126, kPlenty, 1.0f);
      items.push_back(slot);
    }
    RecordFile invoices = shop.inst().dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
    for (int n = 0; n < 400; ++n) {
      Sale sale = BenchSale(items, 3, static_cast<std::size_t>(n));
      // Every fourth invoice, 100 of the 400, goes to the wanted customer, which gives the search
      // by name its hits.
      if (n % 4 == 0) {
        sale.customer.first_name = wanted_first;
        sale.customer.last_name = wanted_last;
        sale.customer.kind = 1;
        sale.customer.slot = static_cast<std::int16_t>(wanted.slot);
      }
      DayTotals day{};
      // Walks through the days of December: n = 8 gives 12-09-2026, n = 9 gives 12-10-2026 and n =
      // 31 is back at 12-01-2026. The 1st to the 28th get 13 invoices each, the last three days
      // 12.
      const std::string today =
          "12-" + std::string(n % 31 < 9 ? "0" : "") + std::to_string(n % 31 + 1) + "-2026";
      CloseSale(shop.inst(), store, invoices, sale, today, day);
    }
    if (!TheServer().Up()) return;
    conninfo = TheServer().NewDatabase();
    SetupCommand move;
    move.mode = SetupMode::ToDatabase;
    move.dir = shop.folder().path().string();
    move.conninfo = conninfo;
    std::ostringstream out, err;
    if (MoveToDatabase(move, out, err) != 0) {
      std::fprintf(stderr, "bench: the shop was not copied: %s", err.str().c_str());
      return;
    }
    // Set last, so a filled `db` means that the copy succeeded. Side relies on this.
    db.emplace(TillOf(till, conninfo, shop.inst().caps));
  }
};

// Built by the first measurement that asks for it. Side is called ahead of the timing loops, so
// neither the setup nor the server's start is counted.
DatabaseCase& Case() {
  static DatabaseCase c;
  return c;
}

// The installation of one side, or none (the measurement skips) without a server.
const Installation* Side(benchmark::State& state, bool database) {
  // The folder side is returned before `db` is looked at, so it can be measured without a server.
  // A null result means the skip is already recorded and the caller just returns.
  DatabaseCase& c = Case();
  if (!database) return &c.shop.inst();
  if (!c.db) state.SkipWithError("no private PostgreSQL server (postgresql installed?)");
  return c.db ? &*c.db : nullptr;
}

// Nothing is restored between iterations. Pair sets 40 iterations and 5 repetitions, so each side
// grows by 200 customers, from 1300 to 1500, while it is measured.
void AddCustomers(benchmark::State& state, bool database) {
  const Installation* inst = Side(state, database);
  if (inst == nullptr) return;
  CustomerStore store(*inst);
  std::mt19937& rng = Case().rng;
  for (auto _ : state) {
    state.PauseTiming();
    const CustomerRecord r = RandomCustomer(rng, RandomPhone(rng));
    CustomerKey key;
    key.phone = r.Phone();
    key.home = CustomerHomeSlot(inst->caps, key.phone);
    state.ResumeTiming();
    std::int64_t slot = key.home;
    // NoRecord is the wanted answer: the telephone must not be stored yet. A random number that is
    // already taken ends the row with an error, and Add is then not reached. `slot` starts at the
    // home slot and is handed on from Reserve to Add.
    if (store.Reserve(key, slot) != SeekResult::NoRecord ||
        store.Add(slot, key, r) != CustomerStore::Outcome::Done) {
      state.SkipWithError("the customer was not added");
      break;
    }
  }
}

// The store and the invoice file are opened once, outside the timing. `n` moves the first item on
// by one per sale, so the load passes over all 40 items.
void CloseSales(benchmark::State& state, bool database) {
  const Installation* inst = Side(state, database);
  if (inst == nullptr) return;
  StockStore store(*inst);
  RecordFile invoices = inst->dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Sale sale = BenchSale(Case().items, 5, n++);
    state.ResumeTiming();
    DayTotals day{};
    CloseSale(*inst, store, invoices, sale, kLastDay, day);
  }
}

// `tills` processes at once, each with its own connection, closing `sales` 3-line sales each on
// the first 10 items; the time is the wall time of all of them. Afterwards every invoice number
// is there once and the 10 items' on hand went down by exactly what was sold.
void TillsAtOnce(benchmark::State& state, int tills, int sales) {
  if (Side(state, true) == nullptr) return;
  DatabaseCase& c = Case();
  const std::vector<std::int64_t> ten(c.items.begin(), c.items.begin() + 10);
  // A connection for the checks alone; each till opens its own in its process.
  DatabaseShop shop(c.conninfo);
  auto on_hand = [&] {
    // Sums all 40 items, not just the ten. The difference still equals what was sold, as the tills
    // touch no others and run one repetition at a time.
    return std::stod(shop.Query("SELECT sum(on_hand) FROM shelfward.items")[0][0]);
  };
  auto invoices = [&] {
    const auto r =
        shop.Query("SELECT count(*), count(DISTINCT invoice_number) FROM shelfward.invoices");
    return std::make_pair(std::stol(r[0][0]), std::stol(r[0][1]));
  };
  for (auto _ : state) {
    state.PauseTiming();
    const double stock_before = on_hand();
    const auto invoices_before = invoices();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    // The measured span includes starting the processes and opening each till's folder, connection
    // and files, besides the sales.
    const bool failed = !RunInProcesses(tills, [&](int t) {
      TempFolder folder("bench-till");
      const Installation inst = TillOf(folder, c.conninfo, c.shop.inst().caps);
      StockStore store(inst);
      RecordFile file = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
      for (int n = 0; n < sales; ++n) {
        DayTotals day{};
        // The starting items differ by till: the first sale of till 0 takes items 0, 1, 2, that of
        // till 1 takes 7, 8, 9 and that of till 2 takes 4, 5, 6. Later sales wrap round, such as
        // 9, 0, 1, so tills meet on shared items in differing line order.
        CloseSale(inst, store, file, BenchSale(ten, 3, static_cast<std::size_t>(t * 7 + n)),
                  kLastDay, day);
      }
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    const auto invoices_after = invoices();
    const long closed = static_cast<long>(tills) * sales;
    // A failed till is reported first, since its unfinished sales would also upset the counts
    // below and hide the cause.
    if (failed) {
      state.SkipWithError("a till failed (see its message)");
    } else if (invoices_after.first - invoices_before.first != closed ||
               invoices_after.second - invoices_before.second != closed) {
      state.SkipWithError("an invoice is missing or its number repeats");
    } else if (std::abs(stock_before - on_hand() - 3.0 * static_cast<double>(closed)) > 0.5) {
      state.SkipWithError("the items' on hand is not their start less what was sold");
    }
    state.counters["sales_per_s"] = static_cast<double>(closed) / seconds;
    state.ResumeTiming();
    if (failed) break;
  }
}

// One till closing `sales` 3-line sales one after another on the same 10 items.
void OneTill(benchmark::State& state, int sales) {
  const Installation* inst = Side(state, true);
  if (inst == nullptr) return;
  const std::vector<std::int64_t> ten(Case().items.begin(), Case().items.begin() + 10);
  StockStore store(*inst);
  RecordFile file = inst->dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
  for (auto _ : state) {
    for (int n = 0; n < sales; ++n) {
      DayTotals day{};
      CloseSale(*inst, store, file, BenchSale(ten, 3, static_cast<std::size_t>(n)), kLastDay, day);
    }
  }
}

// Gives the menu the two-argument form of a Dialogue by supplying its key wait from the same
// console, so that the wait also draws on the scripted keys.
void InventoryList(Console& con, const Installation& inst) {
  InventoryListMenu(con, inst, [&con] { return con.WaitKey(); });
}

// Registers the database side under `name` and the folder side under `name`/folder, then the table
// row that compares them by those names. With `iterations` 0 the benchmark library chooses the
// count; rows that write pass a fixed one, because their data grows.
void Pair(const std::string& operation, const std::string& name, Body ours, Body folder,
          Target target, benchmark::TimeUnit unit, int iterations) {
  for (auto* m : {Measure(name, std::move(ours)), Measure(name + "/folder", std::move(folder))}) {
    m->Unit(unit)->Repetitions(5)->ReportAggregatesOnly(true);
    if (iterations > 0) m->Iterations(iterations);
  }
  AddRow(operation, name, name + "/folder", "the same on the folder shop", target);
}

}  // namespace

void RegisterDatabaseRows() {
  Pair(
      "database: a customer add with its index entries, 1300 customers", "db/customer-add",
      [](benchmark::State& s) { AddCustomers(s, true); },
      [](benchmark::State& s) { AddCustomers(s, false); }, AtMost(5e-3), benchmark::kMillisecond,
      40);
  Pair(
      "database: the close of a 5-line sale", "db/sale-close-5",
      [](benchmark::State& s) { CloseSales(s, true); },
      [](benchmark::State& s) { CloseSales(s, false); }, AtMost(10e-3), benchmark::kMillisecond,
      40);

  struct PageRow {
    const char* name;
    const char* operation;
    Dialogue dialogue;
    // A function and not a string, so that the keys are made when the row is measured. The search
    // by name needs names from Case(), and asking for them during registration would already build
    // the shop and start the server.
    std::function<std::string()> keys;
    PageCheck check;
  };
  auto customers = [](CustomerListKind kind) -> Dialogue {
    return [kind](Console& con, const Installation& inst) { CustomerList(con, inst, kind); };
  };
  // Makes the keys for the print menu and then n empty answers, one for each bound left open: six
  // for the lists by state and zip code, eight for the others.
  auto bounds = [](int n) {
    std::string keys = "1{ENTER}";
    for (int b = 0; b < n; ++b) keys += "{ENTER}";
    return [keys] { return keys; };
  };
  auto fixed = [](const char* keys) { return [keys] { return std::string(keys); }; };
  // Static because the measurements registered below keep references to these rows and run after
  // this function has returned.
  static const std::vector<PageRow> pages = {
      {"db/list/NUMBER",
       "customer list by NUMBER",
       customers(CustomerListKind::ByNumber),
       bounds(8),
       {1, ""}},
      {"db/list/NAME",
       "customer list by NAME",
       customers(CustomerListKind::ByName),
       bounds(8),
       {1, ""}},
      {"db/list/TELEPHONE",
       "customer list by TELEPHONE",
       customers(CustomerListKind::ByTelephone),
       bounds(8),
       {1, ""}},
      {"db/list/STATE",
       "customer list by STATE",
       customers(CustomerListKind::ByState),
       bounds(6),
       {1, ""}},
      {"db/list/ZIPCODE",
       "customer list by ZIPCODE",
       customers(CustomerListKind::ByZipCode),
       bounds(6),
       {1, ""}},
      {"db/stocklist/record-number",
       "inventory list by record number",
       InventoryList,
       fixed("1{ENTER}"),
       {1, "                          STOCK LIST BY STOCK NUMBER"}},
      {"db/stocklist/stock-number",
       "inventory list by stock number",
       InventoryList,
       fixed("2{ENTER}"),
       {1, "                          STOCK LIST BY STOCK NUMBER"}},
      {"db/stocklist/reorder",
       "reorder list",
       ReorderList,
       fixed("{ENTER}"),
       {1, "                             REORDER LIST"}},
      {"db/stocklist/summary-all",
       "inventory summary of all items",
       InventorySummary,
       fixed("2{ENTER}"),
       {1, "                        INVENTORY SUMMARY - ALL ITEMS"}},
      {"db/report/invoices-all",
       "list of all invoices by number",
       InvoicesByNumber,
       fixed("{ENTER}"),
       {4, " 1 "}},
      {"db/report/invoices-date",
       "invoices of one day",
       InvoicesByDate,
       fixed("12/31/2026{ENTER}"),
       {4, ""}},
      {"db/report/invoices-name",
       "invoices of one customer by name",
       InvoicesByName,
       [] { return Case().wanted_last + "{ENTER}" + Case().wanted_first + "{ENTER}"; },
       {3, "INVOICE NUMBER"}},
      {"db/report/daily",
       "daily sales report",
       DailySalesReport,
       fixed("12/31/2026{ENTER}"),
       {2, "          DAILY SALES FOR  12/31"}},
      {"db/report/monthly",
       "monthly sales report",
       MonthlySalesReport,
       fixed("DEC{ENTER}2026{ENTER}"),
       {5, "DEC 1 "}},
      {"db/report/yearly",
       "yearly sales report",
       YearlySalesReport,
       fixed("2026{ENTER}"),
       {5, "DEC"}},  // the months with sales
  };
  for (const PageRow& p : pages) {
    auto side = [&p](bool database) -> Body {
      return [&p, database](benchmark::State& state) {
        const Installation* inst = Side(state, database);
        // Side has built the case by now, so p.keys() can read the wanted customer's name.
        if (inst != nullptr) FirstPage(state, *inst, p.dialogue, p.keys(), p.check);
      };
    };
    Pair(std::string("database: first page of the ") + p.operation, p.name, side(true), side(false),
         AtMost(20e-3), benchmark::kMillisecond, 0);
  }

  constexpr int kTills = 8, kSales = 25;
  // One iteration is already the whole run of 200 sales. Real time is used because the work is
  // done in other processes, whose processor time would not show in this one's.
  Measure("db/tills-8", [](benchmark::State& s) { TillsAtOnce(s, kTills, kSales); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(5)
      ->UseRealTime()
      ->ReportAggregatesOnly(true);
  // Measured by real time as well, so that the two rows can be compared.
  Measure("db/tills-1", [](benchmark::State& s) { OneTill(s, kTills * kSales); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(5)
      ->UseRealTime()
      ->ReportAggregatesOnly(true);
  AddRow("database: 8 tills at once closing 25 3-line sales each on the same 10 items (200 sales)",
         "db/tills-8", "db/tills-1", "one till closing the 200 one after another", Target{});
}

}  // namespace shelfward::bench
