// The database back end on a real server: the private cluster of the test run
// (tests/database/pg_cluster.sh, a ctest fixture). Each test makes a database of its own.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "ledger/day_totals.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "sale/deduction.h"
#include "sale/sale_close.h"
#include "sale/sale_test_files.h"
#include "setup/check.h"
#include "setup/installation.h"
#include "store/database/database_shop.h"
#include "store/operation.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

// The cluster's socket folder, or none with the reason the fixture left.
std::optional<std::string> ClusterFolder(std::string& why) {
  const char* state = std::getenv("SHELFWARD_TEST_PG");
  if (state == nullptr) {
    why = "SHELFWARD_TEST_PG is not set (run through ctest)";
    return std::nullopt;
  }
  std::ifstream in(state);
  std::string folder;
  if (!std::getline(in, folder)) {
    std::ifstream reason(std::string(state) + ".why");
    std::getline(reason, why);
    why = "no test server: " + why;
    return std::nullopt;
  }
  return folder;
}

// A database of its own for one test, dropped at its end.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& host) : host_(host) {
    static int made = 0;
    name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    Admin("CREATE DATABASE " + name_);
  }
  ~TestDatabase() { Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
  // Ends every connection to the database, as a server going away does.
  void CutConnections() const {
    Admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name_ + "'");
  }
  std::string ConnInfo() const { return "host=" + host_ + " user=shelfward dbname=" + name_; }
  void Admin(const std::string& sql) const {
    PGconn* c = PQconnectdb(("host=" + host_ + " user=shelfward dbname=postgres").c_str());
    PQclear(PQexec(c, sql.c_str()));
    PQfinish(c);
  }

 private:
  std::string host_;
  std::string name_;
};

class Database : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    host_ = ClusterFolder(why);
    if (!host_) GTEST_SKIP() << why;
    db_ = std::make_unique<TestDatabase>(*host_);
  }
  // A till folder over the database: a DataDir whose records live there.
  DataDir Till(const TempFolder& folder) const {
    DataDir dir(folder.path());
    dir.SetBackend(std::make_shared<DatabaseShop>(db_->ConnInfo()));
    return dir;
  }
  void MakeShop(const Capacities& caps) {
    auto shop = std::make_shared<DatabaseShop>(db_->ConnInfo());
    shop->CreateSchema();
    DataDir dir(first_.path());
    dir.SetBackend(shop);
    CreateInstallation(dir, caps, "2026");
    shop->MarkComplete();
  }

  std::optional<std::string> host_;
  std::unique_ptr<TestDatabase> db_;
  TempFolder first_{"till"};
};

std::vector<std::uint8_t> Filled(std::size_t n, std::uint8_t b) {
  return std::vector<std::uint8_t>(n, b);
}

// An operation is one transaction: another till sees none of it before its commit and all of it
// after; one dropped leaves nothing, settings included.
TEST_F(Database, AnOperationIsOneTransaction) {
  const Capacities caps = testing::SmallSaleCapacities();
  MakeShop(caps);
  TempFolder a("a"), b("b");
  const DataDir one = Till(a), two = Till(b);
  RecordFile stock1 = one.OpenRecords("STOCK.DAT", 140);
  RecordFile stock2 = two.OpenRecords("STOCK.DAT", 140);
  const std::vector<std::uint8_t> before = Filled(140, 0), after = Filled(140, 'x');
  std::vector<std::uint8_t> seen(140);
  stock2.Read(3, seen);
  const std::vector<std::uint8_t> empty = seen;
  {
    OperationScope op(one, {&stock1});
    stock1.Write(3, after);
    stock1.Write(4, after);
    op.ReplaceSettingLine("TAX.INI", " .07");
    stock1.Read(3, seen);
    EXPECT_EQ(seen, after);  // its own reads see what it holds
    stock2.Read(3, seen);
    EXPECT_EQ(seen, empty);
    EXPECT_EQ(two.ReadFirstItem("TAX.INI"), ".06");
  }  // dropped
  stock2.Read(4, seen);
  EXPECT_EQ(seen, empty);
  EXPECT_EQ(two.ReadFirstItem("TAX.INI"), ".06");
  {
    OperationScope op(one, {&stock1});
    stock1.Write(3, after);
    op.ReplaceSettingLine("TAX.INI", " .07");
    op.Commit();
  }
  stock2.Read(3, seen);
  EXPECT_EQ(seen, after);
  EXPECT_EQ(two.ReadFirstItem("TAX.INI"), ".07");
  // A record outside the file is refused as on the folder.
  EXPECT_THROW(stock1.Read(caps.StockSlots + 1, seen), DiskError);
}

// The server going away during an operation: a clear failure, and the shop as before it.
TEST_F(Database, AServerThatGoesAwayLeavesTheStateBeforeTheOperation) {
  MakeShop(testing::SmallSaleCapacities());
  TempFolder a("a");
  const DataDir one = Till(a);
  RecordFile stock = one.OpenRecords("STOCK.DAT", 140);
  std::vector<std::uint8_t> seen(140);
  stock.Read(5, seen);
  const std::vector<std::uint8_t> empty = seen;
  try {
    OperationScope op(one, {&stock});
    stock.Write(5, Filled(140, 'y'));
    db_->CutConnections();
    op.Commit();
    ADD_FAILURE() << "the commit reported success";
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("connection"), std::string::npos) << e.what();
  }
  // The next read connects again and finds the record as it was.
  stock.Read(5, seen);
  EXPECT_EQ(seen, empty);
}

// Eight tills closing sales at once on the same ten items, down to nothing: every invoice
// number once, no item below zero, every unit sold on an invoice, the day's totals the sum of
// its invoices, the shop sound.
TEST_F(Database, EightTillsSellTheSameItemsDownToNothing) {
  Capacities caps = testing::SmallSaleCapacities();
  caps.InvoiceSlots = 400;
  MakeShop(caps);
  std::vector<std::int64_t> items;
  constexpr float kStart = 12;
  {
    TempFolder f("setup");
    Installation inst{Till(f), caps};
    for (int i = 0; i < 10; ++i) {
      StockRecord r = StockRecord::Empty();
      r.SetDescription("ITEM " + std::to_string(i));
      r.SetUnitCode('1');
      r.SetTaxable('N');
      r.SetPrice1(1);
      r.SetBreakCount('0');
      std::int64_t slot = 0;
      StockStore store(inst);
      store.AddItem("P" + std::to_string(i), r, slot);
      store.AddLot(slot, "P" + std::to_string(i), 10126, kStart, 1.0f);
      items.push_back(slot);
    }
  }
  constexpr int kTills = 8;
  std::vector<pid_t> children;
  for (int t = 0; t < kTills; ++t) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int status = 0;
      try {
        TempFolder f("till");
        Installation inst{Till(f), caps};
        StockStore store(inst);
        RecordFile invoices = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
        std::mt19937 random(static_cast<unsigned>(t));
        for (int n = 0; n < 40; ++n) {
          Sale sale;
          sale.customer.first_name = "CASH CUSTOMER";
          for (int line = 0; line < 3; ++line) {
            SaleLine l;
            l.item_slot = items[random() % items.size()];
            l.quantity = static_cast<float>(1 + random() % 2);
            l.unit_price = 1;
            l.line_total = l.quantity;
            sale.lines.push_back(l);
          }
          sale.invoice_number = 1;  // every till starts from the same number
          CountTotals(sale);
          DayTotals day{};
          try {
            CloseSale(inst, store, invoices, sale, "12-21-2026", day);
          } catch (const NotEnoughInventory&) {
          }
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "till %d: %s\n", t, e.what());
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  TempFolder f("after");
  Installation inst{Till(f), caps};
  StockStore store(inst);
  double on_hand = 0;
  for (std::int64_t slot : items) {
    const float q = store.OnHandQuantity(store.ItemAt(slot));
    EXPECT_GE(q, 0);
    on_hand += q;
  }
  RecordFile invoices = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
  std::set<std::int32_t> numbers;
  double sold = 0;
  int stored = 0;
  for (std::int64_t n = 1; n <= invoices.Count(); ++n) {
    const auto r = invoices.Get<InvoiceRecord>(n);
    if (r.Status() != 0) continue;
    ++stored;
    EXPECT_TRUE(numbers.insert(r.InvoiceNumber()).second) << "invoice " << r.InvoiceNumber();
    sold += r.SaleTotal();
  }
  EXPECT_GT(stored, 20);
  EXPECT_DOUBLE_EQ(on_hand + sold, 10 * kStart);
  EXPECT_LT(on_hand, 10 * kStart / 4);  // sold down to (nearly) nothing
  EXPECT_NEAR(LoadDayTotals(inst.dir, "12-21-2026").total, sold, 0.001);
  EXPECT_EQ(CheckInstallation(inst.dir, caps), std::vector<std::string>{});

  // The owner's views read the same: the invoices, their sum, the day's total; none writes.
  DatabaseShop shop(db_->ConnInfo());
  const auto rows = shop.Query(
      "SELECT count(*), count(DISTINCT invoice_number), sum(total), "
      "(SELECT total FROM shelfward.day_totals WHERE day = '2026-12-21'), "
      "(SELECT sum(on_hand) FROM shelfward.items) FROM shelfward.invoices");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::to_string(stored));
  EXPECT_EQ(rows[0][1], std::to_string(stored));
  EXPECT_NEAR(std::stod(rows[0][2]), sold, 0.001);
  EXPECT_NEAR(std::stod(rows[0][3]), sold, 0.001);
  EXPECT_NEAR(std::stod(rows[0][4]), on_hand, 0.001);
  EXPECT_THROW(shop.Query("DELETE FROM shelfward.invoices"), DiskError);
}

}  // namespace
}  // namespace shelfward
