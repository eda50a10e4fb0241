// The database back end on a real server: the private cluster of the test run
// (tests/database/pg_cluster.sh, a ctest fixture). Each test makes a database of its own.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_store.h"
#include "customers/customer_test_files.h"
#include "ledger/day_totals.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "sale/deduction.h"
#include "sale/sale_close.h"
#include "sale/sale_test_files.h"
#include "setup/check.h"
#include "setup/installation.h"
#include "setup/modes.h"
#include "setup/testing/writing_operations.h"
#include "store/database/database_shop.h"
#include "store/folder_lock.h"
#include "store/operation.h"
#include "store/testing/test_kit.h"
#include "values/bytes.h"
#include "values/errors.h"
#include "values/testing/processes.h"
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
  // A new empty database, or a copy of the database `from` (which nobody may be connected to).
  explicit TestDatabase(const std::string& host, const std::string& from = {}) : host_(host) {
    static int made = 0;
    name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    Admin("CREATE DATABASE " + name_ + (from.empty() ? "" : " TEMPLATE " + from));
  }
  const std::string& Name() const { return name_; }
  ~TestDatabase() { Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
  // Ends every connection to the database, as a server going away does.
  void CutConnections() const {
    Admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name_ + "'");
  }
  std::string ConnInfo() const { return "host=" + host_ + " user=shelfward dbname=" + name_; }
  // Runs `sql` in the database itself; the result's first value.
  std::string Exec(const std::string& sql) const {
    PGconn* c = PQconnectdb(ConnInfo().c_str());
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    std::string value = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return value;
  }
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

// The reading modes on a till's folder while the till works there (it holds the folder for
// its whole run): they read the database in one state and never wait for the till's folder.
TEST_F(Database, TheReadingModesRunBesideATillAtWork) {
  const Capacities caps = testing::SmallSaleCapacities();
  MakeShop(caps);
  TempFolder till("till"), csv("csv"), backups("backups");
  SetupCommand make;
  make.mode = SetupMode::Database;
  make.conninfo = db_->ConnInfo();
  make.dir = till.path().string();
  std::ostringstream out, err;
  ASSERT_EQ(RunSetupCommand(make, out, err), 0) << err.str();
  const FolderLock at_work(DataDir(till.path()));
  struct Mode {
    SetupMode mode;
    std::filesystem::path out;
  } modes[] = {
      {SetupMode::Check, {}}, {SetupMode::Export, csv.path()}, {SetupMode::Backup, backups.path()}};
  for (const Mode& m : modes) {
    SetupCommand read;
    read.mode = m.mode;
    read.dir = till.path().string();
    read.out = m.out.string();
    read.caps = caps;
    EXPECT_EQ(RunSetupCommand(read, out, err), 0) << err.str();
  }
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

// A page of a list reads one state of the shop: what another till commits meanwhile shows on
// the next page, not halfway through this one; an operation inside a page read is made; nothing
// is left open once the page is read (the clerk may look at it for an hour).
TEST_F(Database, APageReadsOneStateOfTheShop) {
  MakeShop(testing::SmallSaleCapacities());
  TempFolder a("a"), b("b");
  const DataDir reader = Till(a), writer = Till(b);
  RecordFile seen_by_reader = reader.OpenRecords("STOCK.DAT", 140);
  RecordFile written = writer.OpenRecords("STOCK.DAT", 140);
  std::vector<std::uint8_t> seen(140);
  seen_by_reader.Read(7, seen);
  const std::vector<std::uint8_t> empty = seen;
  auto write = [&](std::uint8_t b) {
    OperationScope op(writer, {&written});
    written.Write(7, Filled(140, b));
    written.Write(8, Filled(140, b));
    op.Commit();
  };
  auto idle_in_transaction = [&] {
    return DatabaseShop(db_->ConnInfo())
        .Query(
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
            "state LIKE 'idle in transaction%'")[0][0];
  };
  {
    PageRead page(reader);
    seen_by_reader.Read(7, seen);
    write('p');
    seen_by_reader.Read(8, seen);  // past the first block's cache too: the page's state
    EXPECT_EQ(seen, empty);
    seen_by_reader.Read(7, seen);
    EXPECT_EQ(seen, empty);
    EXPECT_EQ(idle_in_transaction(), "1");
    page.End();
    EXPECT_EQ(idle_in_transaction(), "0");
    seen_by_reader.Read(8, seen);
    EXPECT_EQ(seen, Filled(140, 'p'));
  }
  {
    PageRead page(reader);
    OperationScope op(reader, {&seen_by_reader});  // an index sorted for the list, say
    seen_by_reader.Write(9, Filled(140, 'q'));
    op.Commit();
    write('r');
    seen_by_reader.Read(7, seen);  // after the operation: a new state
    EXPECT_EQ(seen, Filled(140, 'r'));
  }
  EXPECT_EQ(idle_in_transaction(), "0");
  written.Read(9, seen);
  EXPECT_EQ(seen, Filled(140, 'q'));
}

// Telephone numbers from `from` up whose home slot is that of `from`, `count` of them.
std::vector<double> PhonesOfOneHome(const Capacities& caps, double from, int count) {
  std::vector<double> phones;
  const int home = CustomerHomeSlot(caps, from);
  for (double p = from; static_cast<int>(phones.size()) < count; ++p)
    if (CustomerHomeSlot(caps, p) == home) phones.push_back(p);
  return phones;
}

using testing::NameKey;
using testing::PhoneKey;
CustomerRecord NamedData(const std::string& last, const std::string& first) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetLastName(last);
  r.SetFirstName(first);
  r.SetCity("ALBANY");
  r.SetState("NY");
  return r;
}

// The slots the name index lists.
std::set<std::int64_t> NameIndexSlots(const DataDir& dir) {
  RecordFile index = OpenCustomerIndex(dir, CustomerIndexKind::Name);
  std::set<std::int64_t> slots;
  for (std::int64_t n = 2; n <= IndexCount(index); ++n)
    if (IndexEntryUsed(index, n)) slots.insert(IndexEntrySlot(index, n));
  return slots;
}

// A customer the tills added: found by its key from a fresh till, with its name, and listed in
// the name index.
void ExpectStored(CustomerStore& store, const CustomerKey& key, const std::string& last,
                  const std::set<std::int64_t>& by_name) {
  std::int64_t slot = key.home;
  ASSERT_EQ(store.Find(key, slot), SeekResult::RecordFound) << last << " " << key.phone;
  const CustomerRecord r = store.Read(slot);
  EXPECT_EQ(TrimRight(r.LastName()), last);
  EXPECT_EQ(r.Phone(), key.phone);
  EXPECT_TRUE(by_name.count(slot)) << last << " is not in the name index";
}

// Two tills adding customers whose keys share a home slot, each reservation committed on its
// own before either add is written, in both orders of the writes: both customers are stored,
// linked in the chain and found; the shop checks clean. Before the add sought its key again
// inside its own operation, both tills were handed the same free slot and the second add wrote
// over the first.
TEST_F(Database, TwoTillsReservingOneHomeSlotBothStoreAndLink) {
  const Capacities caps = testing::SmallSaleCapacities();
  MakeShop(caps);
  TempFolder a("a"), b("b");
  const Installation one{Till(a), caps}, two{Till(b), caps};
  CustomerStore store1(one), store2(two);
  struct Case {
    const char* what;
    double from;        // the first telephone number of the case's home slot
    bool home_in_use;   // a customer holds the home slot already: the reservations are a tail
    bool second_first;  // the second till writes its add first
  };
  const Case cases[] = {
      {"free home slot, first writes first", 2125550000, false, false},
      {"free home slot, second writes first", 2125550001, false, true},
      {"at the tail, first writes first", 2125550002, true, false},
      {"at the tail, second writes first", 2125550003, true, true},
  };
  std::vector<std::pair<CustomerKey, std::string>> added;
  std::set<int> homes;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> phones = PhonesOfOneHome(caps, c.from, 3);
    ASSERT_TRUE(homes.insert(CustomerHomeSlot(caps, c.from)).second) << "pick another number";
    if (c.home_in_use) {
      const CustomerKey head = PhoneKey(caps, phones[2]);
      std::int64_t slot = head.home;
      ASSERT_EQ(store1.Reserve(head, slot), SeekResult::NoRecord);
      ASSERT_EQ(store1.Add(slot, head, NamedData("HEAD" + std::to_string(n), "ANN")),
                CustomerStore::Outcome::Done);
      added.emplace_back(head, "HEAD" + std::to_string(n));
    }
    const CustomerKey k1 = PhoneKey(caps, phones[0]), k2 = PhoneKey(caps, phones[1]);
    std::int64_t s1 = k1.home, s2 = k2.home;
    ASSERT_EQ(store1.Reserve(k1, s1), SeekResult::NoRecord);
    ASSERT_EQ(store2.Reserve(k2, s2), SeekResult::NoRecord);
    const std::string l1 = "ONE" + std::to_string(n), l2 = "TWO" + std::to_string(n);
    auto write1 = [&] {
      EXPECT_EQ(store1.Add(s1, k1, NamedData(l1, "BO")), CustomerStore::Outcome::Done);
    };
    auto write2 = [&] {
      EXPECT_EQ(store2.Add(s2, k2, NamedData(l2, "CY")), CustomerStore::Outcome::Done);
    };
    if (c.second_first) {
      write2();
      write1();
    } else {
      write1();
      write2();
    }
    added.emplace_back(k1, l1);
    added.emplace_back(k2, l2);
    ++n;
  }
  // The same key added by the other till meanwhile is not stored twice.
  {
    const CustomerKey k = PhoneKey(caps, 8455550000);
    std::int64_t s1 = k.home, s2 = k.home;
    ASSERT_EQ(store1.Reserve(k, s1), SeekResult::NoRecord);
    ASSERT_EQ(store2.Reserve(k, s2), SeekResult::NoRecord);
    EXPECT_EQ(store2.Add(s2, k, NamedData("TWICE", "DI")), CustomerStore::Outcome::Done);
    EXPECT_EQ(store1.Add(s1, k, NamedData("TWICE", "DI")),
              CustomerStore::Outcome::NameAlreadyStored);
    added.emplace_back(k, "TWICE");
  }
  TempFolder f("after");
  const Installation after{Till(f), caps};
  CustomerStore fresh(after);
  const std::set<std::int64_t> by_name = NameIndexSlots(after.dir);
  EXPECT_EQ(by_name.size(), added.size());
  for (const auto& [key, last] : added) ExpectStored(fresh, key, last, by_name);
  EXPECT_EQ(CheckInstallation(after.dir, caps), std::vector<std::string>{});
}

// The whole shop as the database holds it: every file's bytes by name.
std::map<std::string, std::string> ShopState(const std::string& conninfo) {
  DatabaseShop shop(conninfo);
  std::map<std::string, std::string> all;
  for (const std::string& name : shop.FileNames()) all[name] = shop.ReadWhole(name).value_or("");
  return all;
}

// The names of the files whose bytes differ.
std::string Differing(const std::map<std::string, std::string>& a,
                      const std::map<std::string, std::string>& b) {
  std::string names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names += " " + name;
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names += " " + name;
  return names;
}

// The faults of the server FaultEachStatement puts in an operation.
enum class ServerFault {
  Cut,     // the server goes away before the statement
  Refuse,  // the server refuses the writing statement (a trigger of RefusingWrites)
};

const char* FaultName(ServerFault fault) {
  return fault == ServerFault::Cut ? "connection cut" : "write refused";
}

// What FaultEachStatement found: the operation's statements (or its writing statements, for a
// write refused), the runs with the fault, the states they left.
struct ServerFaultReport {
  ServerFault fault = ServerFault::Cut;
  int statements = 0;
  int runs = 0, before = 0, after = 0, other = 0;
  std::string Row(const std::string& operation) const {
    return "| " + operation + " | " + FaultName(fault) + " | " + std::to_string(statements) +
           " | " + std::to_string(runs) + " | " + std::to_string(before) + " | " +
           std::to_string(after) + " | " + std::to_string(other) + " |\n";
  }
};

// Makes every writing statement on the shop's tables count itself, the one RefuseWrite names
// refused by the server as a privilege taken away would be; a shop made so refuses none.
void RefusingWrites(const TestDatabase& db) {
  db.Exec(R"(
CREATE TABLE public.refuse_at (n bigint NOT NULL);
INSERT INTO public.refuse_at VALUES (0);
CREATE SEQUENCE public.writes;
CREATE FUNCTION public.refuse() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF nextval('public.writes') = (SELECT n FROM public.refuse_at) THEN
    RAISE EXCEPTION 'permission denied for table %', TG_TABLE_NAME;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON shelfward.records
  FOR EACH STATEMENT EXECUTE FUNCTION public.refuse();
CREATE TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON shelfward.files
  FOR EACH STATEMENT EXECUTE FUNCTION public.refuse();
CREATE TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON shelfward.settings
  FOR EACH STATEMENT EXECUTE FUNCTION public.refuse();
)");
}
// The writing statement `n` from now refused (0: none).
void RefuseWrite(const TestDatabase& db, int n) {
  db.Exec("SELECT setval('public.writes', 1, false); UPDATE public.refuse_at SET n = " +
          std::to_string(n));
}
// The writing statements since RefuseWrite.
int WritesCounted(const TestDatabase& db) {
  return std::stoi(
      db.Exec("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM public.writes"));
}

// Runs `operation` on copies of the database `shop` with the fault at its statements in turn.
// The server going away: at every statement that is not a read (its writes, the COMMIT) and at
// the first and the last read (the reads between them fail alike). A write refused (the shop made
// by RefusingWrites): at each of its writing statements. At most `at_most` of those, spread
// evenly (the first and the last always), then once past the last, where it completes. Every run
// with the fault must fail with a DiskError saying what went wrong and leave the shop exactly as
// before, or, only when the COMMIT itself went, exactly as after; with `check`, the integrity
// check finds nothing in it either.
ServerFaultReport FaultEachStatement(const std::string& host, const std::string& shop,
                                     const Capacities& caps,
                                     const std::function<void(const Installation&)>& operation,
                                     bool check = false, std::size_t at_most = 0,
                                     ServerFault fault = ServerFault::Cut) {
  ServerFaultReport report;
  report.fault = fault;
  const auto before = ShopState("host=" + host + " user=shelfward dbname=" + shop);
  // A till of a copy of the shop made for one run.
  auto till = [&](const TestDatabase& copy, const TempFolder& f) {
    auto backend = std::make_shared<DatabaseShop>(copy.ConnInfo());
    DataDir dir(f.path());
    dir.SetBackend(backend);
    return std::make_pair(Installation{dir, caps}, backend);
  };
  // Once without a fault: the state after, and the statements the operation sends.
  std::map<std::string, std::string> after;
  std::vector<std::string> sent;
  int writes = 0;  // the writing statements the operation sends, as RefusingWrites counts them
  {
    const TestDatabase copy(host, shop);
    TempFolder f("till");
    auto [inst, backend] = till(copy, f);
    backend->BeforeEachStatement([&](int, std::string_view s) { sent.emplace_back(s); });
    if (fault == ServerFault::Refuse) RefuseWrite(copy, 0);
    operation(inst);
    after = ShopState(copy.ConnInfo());
    if (fault == ServerFault::Refuse) writes = WritesCounted(copy);
  }
  EXPECT_NE(after, before) << "the operation changed nothing";
  report.statements = static_cast<int>(sent.size());
  std::vector<int> cuts;
  int last_read = 0;
  for (int n = 1; n <= static_cast<int>(sent.size()); ++n) {
    const std::string& s = sent[static_cast<std::size_t>(n) - 1];
    const bool read = s == "read" || s == "size" || s == "open" || s == "exists" || s == "setting";
    if (!read || last_read == 0) cuts.push_back(n);
    if (read) last_read = n;
  }
  if (last_read != 0 && cuts.end() == std::find(cuts.begin(), cuts.end(), last_read))
    cuts.push_back(last_read);
  std::sort(cuts.begin(), cuts.end());
  if (fault == ServerFault::Refuse) {
    report.statements = writes;
    cuts.clear();
    for (int n = 1; n <= writes; ++n) cuts.push_back(n);
  }
  if (at_most >= 2 && cuts.size() > at_most) {
    std::vector<int> spread;
    for (std::size_t i = 0; i < at_most; ++i)
      spread.push_back(cuts[i * (cuts.size() - 1) / (at_most - 1)]);
    cuts = spread;
  }
  const int past_the_last = report.statements + 1;
  cuts.push_back(past_the_last);
  int completed_at = 0;
  // A run that left the state before leaves the copy fit for the next run.
  std::unique_ptr<TestDatabase> fresh;
  for (int n : cuts) {
    SCOPED_TRACE(std::string(FaultName(fault)) + " at " + std::to_string(n) + " of " +
                 std::to_string(report.statements));
    if (!fresh) fresh = std::make_unique<TestDatabase>(host, shop);
    const TestDatabase& copy = *fresh;
    TempFolder f("till");
    auto [inst, backend] = till(copy, f);
    int statements = 0;
    bool cut = false;
    if (fault == ServerFault::Cut) {
      backend->BeforeEachStatement([&, n](int pid, std::string_view) {
        if (++statements != n) return;
        cut = true;
        copy.Admin("SELECT pg_terminate_backend(" + std::to_string(pid) + ", 5000)");
      });
    } else {
      cut = n != past_the_last;
      RefuseWrite(copy, cut ? n : 0);
    }
    try {
      operation(inst);
      if (cut) ADD_FAILURE() << "the operation succeeded";
      completed_at = n;
    } catch (const DiskError& e) {
      EXPECT_TRUE(cut) << e.what();
      EXPECT_NE(std::string(e.what()).find(fault == ServerFault::Cut
                                               ? "connection to the database was lost"
                                               : "refused a request: ERROR:  permission denied"),
                std::string::npos)
          << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a DiskError: " << e.what();
    }
    if (n != past_the_last) ++report.runs;
    const auto state = ShopState(copy.ConnInfo());
    const bool is_before = state == before, is_after = state == after;
    if (completed_at != 0) {
      EXPECT_TRUE(is_after) << Differing(state, after);
    } else if (is_before) {
      ++report.before;
    } else if (is_after) {
      ++report.after;
    } else {
      ++report.other;
      ADD_FAILURE() << "files changed:" << Differing(state, before);
    }
    if (check) {
      TempFolder g("check");
      EXPECT_EQ(CheckInstallation(till(copy, g).first.dir, caps), std::vector<std::string>{});
    }
    if (!is_before) fresh.reset();
  }
  EXPECT_EQ(completed_at, past_the_last);
  EXPECT_GT(report.statements, fault == ServerFault::Cut ? 3 : 0);
  return report;
}

// The main writing operations with the server going away at each statement of their
// transaction in turn (its reads, its writes, the COMMIT): every run that fails says the
// connection was lost and leaves the shop exactly as before the operation, or, only when the
// COMMIT itself was cut, exactly as after it; never a record half written.
TEST_F(Database, TheServerGoingAwayAtAnyStatementOfAnOperationLeavesBeforeOrAfter) {
  const Capacities caps = testing::SmallSaleCapacities();
  MakeShop(caps);
  const CustomerKey stored = PhoneKey(caps, 2125550000);
  std::vector<std::int64_t> items;
  {
    TempFolder f("setup");
    const Installation inst{Till(f), caps};
    StockStore stock(inst);
    for (int i = 0; i < 3; ++i) {
      StockRecord r = StockRecord::Empty();
      r.SetDescription("ITEM " + std::to_string(i));
      r.SetUnitCode('1');
      r.SetPrice1(2);
      r.SetBreakCount('0');
      std::int64_t slot = 0;
      stock.AddItem("P" + std::to_string(i), r, slot);
      stock.AddLot(slot, "P" + std::to_string(i), 10126, 5, 1.0f);
      stock.AddLot(slot, "P" + std::to_string(i), 20126, 5, 1.5f);
      items.push_back(slot);
    }
    CustomerStore customers(inst);
    std::int64_t slot = stored.home;
    ASSERT_EQ(customers.Reserve(stored, slot), SeekResult::NoRecord);
    ASSERT_EQ(customers.Add(slot, stored, NamedData("KEPT", "AL")), CustomerStore::Outcome::Done);
  }
  struct Case {
    const char* what;
    std::function<void(const Installation&)> operation;
  };
  const Case cases[] = {
      {"a customer added",
       [&](const Installation& inst) {
         CustomerStore store(inst);
         const CustomerKey key = PhoneKey(caps, PhonesOfOneHome(caps, 2125550000, 2)[1]);
         store.Add(key.home, key, NamedData("NEW", "BO"));
       }},
      {"a customer deleted",
       [&](const Installation& inst) {
         CustomerStore store(inst);
         std::int64_t slot = stored.home;
         ASSERT_EQ(store.Find(stored, slot), SeekResult::RecordFound);
         store.Delete(slot);
       }},
      {"an item added",
       [&](const Installation& inst) {
         StockStore store(inst);
         StockRecord r = StockRecord::Empty();
         r.SetDescription("NEW ITEM");
         std::int64_t slot = 0;
         store.AddItem("Q1", r, slot);
       }},
      {"a lot added",
       [&](const Installation& inst) {
         StockStore store(inst);
         store.AddLot(items[1], "P1", 30126, 4, 2.0f);
       }},
      {"a sale closed",
       [&](const Installation& inst) {
         StockStore store(inst);
         RecordFile invoices = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
         Sale sale;
         sale.customer.first_name = "CASH CUSTOMER";
         for (std::int64_t slot : items) {
           SaleLine l;
           l.item_slot = slot;
           l.quantity = 7;  // both lots of each item
           l.unit_price = 2;
           l.line_total = 14;
           sale.lines.push_back(l);
         }
         sale.invoice_number = 1;
         CountTotals(sale);
         DayTotals day{};
         CloseSale(inst, store, invoices, sale, "12-21-2026", day);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ServerFaultReport report = FaultEachStatement(*host_, db_->Name(), caps, c.operation);
    EXPECT_EQ(report.other, 0);
  }
}

// The table of writing operations the folder's fault tests run (setup/testing), on the same
// shop kept in the database, the server going away at their statements and the server refusing
// their writing statements (at most six of each spread evenly, the last always): each run says
// what went wrong and leaves the shop as before or as after, and the integrity check finds
// nothing. The table goes to standard output.
TEST_F(Database,
       EveryWritingOperationWithTheServerGoneOrRefusingLeavesBeforeOrAfterAndACleanCheck) {
  const Capacities caps = testing::CheckCapacities();
  MakeShop(caps);
  {
    TempFolder f("template");
    testing::MakeCheckTemplate(Installation{Till(f), caps});
  }
  RefusingWrites(*db_);
  std::cout << "| operation | fault | statements | runs | before | after | other |\n"
            << "|---|---|---|---|---|---|---|\n";
  for (const auto* table : {&testing::WritingOperations(), &testing::ProgramWritingOperations()}) {
    for (const testing::WritingOperation& op : *table) {
      SCOPED_TRACE(op.what);
      for (ServerFault fault : {ServerFault::Cut, ServerFault::Refuse}) {
        const ServerFaultReport report =
            FaultEachStatement(*host_, db_->Name(), caps, op.run, true, 6, fault);
        EXPECT_EQ(report.other, 0);
        std::cout << report.Row(op.what);
      }
    }
  }
}

// setup's repair and setup making a missing file again, on a damaged database shop, with the
// server going away at their statements and refusing their writing statements: each run says
// what went wrong and leaves the shop as damaged as before or mended, and the repair that
// completes leaves a clean check.
TEST_F(Database, SetupsRepairAndMissingFileWithTheServerGoneOrRefusingLeaveBeforeOrAfter) {
  const Capacities caps = testing::CheckCapacities();
  MakeShop(caps);
  {
    TempFolder f("template");
    const Installation inst{Till(f), caps};
    testing::MakeCheckTemplate(inst);
    // An index entry taken out: the telephone index's last, its count lowered.
    RecordFile phones = inst.dir.OpenRecords("CUSTPHON.INX", 14);
    const std::int64_t last = IndexCount(phones);
    ASSERT_GT(last, 2);
    OperationScope op(inst.dir, {&phones});
    std::vector<std::uint8_t> free_entry(14, 0);
    free_entry[0] = free_entry[9] = 254;
    phones.WriteRange(last, free_entry);
    std::vector<std::uint8_t> header(14);
    phones.ReadRange(1, header);
    PutInt32(header, 10, static_cast<std::int32_t>(last - 1));
    phones.WriteRange(1, header);
    op.Commit();
  }
  auto findings = [&] {
    TempFolder f("check");
    std::string all;
    for (const std::string& line : CheckInstallation(Till(f), caps)) all += line + "\n";
    return all;
  };
  ASSERT_NE(findings().find("has no entry"), std::string::npos) << findings();
  RefusingWrites(*db_);
  auto under_faults = [&](const char* what, const std::function<void(const Installation&)>& run) {
    SCOPED_TRACE(what);
    for (ServerFault fault : {ServerFault::Cut, ServerFault::Refuse}) {
      const ServerFaultReport report =
          FaultEachStatement(*host_, db_->Name(), caps, run, false, 8, fault);
      EXPECT_EQ(report.other, 0);
      std::cout << report.Row(what);
    }
  };
  under_faults("setup repair",
               [](const Installation& inst) { RepairInstallation(inst.dir, inst.caps); });
  {
    TempFolder f("remove");
    Till(f).Backend()->Remove("UNIT.DAT");
  }
  ASSERT_NE(findings().find("UNIT.DAT"), std::string::npos) << findings();
  under_faults("setup creating a missing file",
               [](const Installation& inst) { CreateInstallation(inst.dir, inst.caps, "2026"); });
  TempFolder f("mend");
  const Installation inst{Till(f), caps};
  CreateInstallation(inst.dir, caps, "2026");
  RepairInstallation(inst.dir, caps);
  EXPECT_EQ(findings(), "");
}

// --- What a till keeps of the record files from one operation to the next -------------------

// A till of its own connection, with its back end at hand.
struct MarkedTill {
  explicit MarkedTill(const std::string& conninfo)
      : shop(std::make_shared<DatabaseShop>(conninfo)) {
    dir.SetBackend(shop);
  }
  TempFolder folder{"till"};
  std::shared_ptr<DatabaseShop> shop;
  DataDir dir{folder.path()};
};

// A record file of the installation (a file made whole again keeps its record length).
constexpr const char* kKeptFile = "CUSTREC.INX";
constexpr std::size_t kKeptLength = 10;
constexpr std::int64_t kKeptRecords = 40;  // more than one block of records

// The file's records as one operation of `till` reads them whole, its mark then, and the
// statements that read the server.
struct ReadInOperation {
  std::string bytes;
  std::optional<std::uint64_t> mark;
  int reads = 0;
};
ReadInOperation ReadWholeInOperation(MarkedTill& till) {
  ReadInOperation r;
  till.shop->BeforeEachStatement([&](int, std::string_view s) {
    if (s == "read" || s == "size") ++r.reads;
  });
  RecordFile f = till.dir.OpenRecords(kKeptFile, kKeptLength);
  {
    OperationScope op(till.dir, {&f});
    std::vector<std::uint8_t> all(static_cast<std::size_t>(f.Count()) * kKeptLength);
    f.ReadRange(1, all);
    r.bytes.assign(all.begin(), all.end());
    r.mark = till.shop->ChangeMark(kKeptFile);
    op.Commit();
  }
  till.shop->BeforeEachStatement(nullptr);
  return r;
}

// A record of the file: `text` filled out with dots.
std::vector<std::uint8_t> Record(std::string text) {
  text.resize(kKeptLength, '.');
  return {text.begin(), text.end()};
}
// The file's records, each `text` and its number.
std::vector<std::uint8_t> Numbered(std::string_view text) {
  std::vector<std::uint8_t> all;
  for (std::int64_t n = 1; n <= kKeptRecords; ++n) {
    const std::vector<std::uint8_t> r = Record(std::string(text) + std::to_string(n));
    all.insert(all.end(), r.begin(), r.end());
  }
  return all;
}

class Kept : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    if (IsSkipped()) return;
    auto shop = std::make_shared<DatabaseShop>(db_->ConnInfo());
    shop->CreateSchema();
    shop->CreateWhole(kKeptFile, Numbered("r"), false);
    shop->MarkComplete();
  }
  // The file as the database holds it now.
  std::string Stored() const { return DatabaseShop(db_->ConnInfo()).ReadWhole(kKeptFile).value(); }
};

// A till that wrote the file last reads none of it from the server again and sees its own
// commit; an operation dropped, one whose write the server refuses and one cut off by the server
// going away leave what it reads exactly as the database holds it; the mark goes up by one with
// each commit that writes the file and with nothing else, and reads as new on a new connection.
TEST_F(Kept, ATillThatWroteLastReadsNothingAgainAndEveryFailureLeavesTheStoredState) {
  MarkedTill a(db_->ConnInfo());
  RefusingWrites(*db_);
  const ReadInOperation first = ReadWholeInOperation(a);
  EXPECT_EQ(first.bytes, Stored());
  EXPECT_GT(first.reads, 0);
  ASSERT_TRUE(first.mark);
  RecordFile f = a.dir.OpenRecords(kKeptFile, kKeptLength);
  auto write = [&](std::int64_t n, const char* bytes) {
    OperationScope op(a.dir, {&f});
    f.Write(n, Record(bytes));
    f.Write(kKeptRecords - n, Record(bytes));  // in another block
    op.Commit();
  };
  write(3, "own1");
  ReadInOperation after = ReadWholeInOperation(a);
  EXPECT_EQ(after.bytes, Stored());
  EXPECT_EQ(after.bytes.substr(2 * kKeptLength, 4), "own1");
  EXPECT_EQ(after.reads, 0) << "read again though nobody else wrote";
  EXPECT_EQ(after.mark, *first.mark + 1);
  EXPECT_EQ(ReadWholeInOperation(a).mark, *first.mark + 1) << "an operation writing nothing";

  struct Failure {
    const char* what;
    std::function<void()> run;
    bool reconnects;  // the connection went: nothing kept is trusted, the marks read as new
  };
  const Failure failures[] = {
      {"dropped",
       [&] {
         OperationScope op(a.dir, {&f});
         f.Write(5, Record("drop"));
       },
       false},
      {"the write refused",
       [&] {
         RefuseWrite(*db_, 1);
         EXPECT_THROW(write(6, "refu"), DiskError);
         RefuseWrite(*db_, 0);
       },
       false},
      {"the server gone at the COMMIT",
       [&] {
         a.shop->BeforeEachStatement([&](int pid, std::string_view s) {
           if (s == "COMMIT")
             db_->Admin("SELECT pg_terminate_backend(" + std::to_string(pid) + ", 5000)");
         });
         EXPECT_THROW(write(7, "gone"), DiskError);
         a.shop->BeforeEachStatement(nullptr);
       },
       true},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    const std::string stored = Stored();
    const ReadInOperation before = ReadWholeInOperation(a);
    failure.run();
    EXPECT_EQ(Stored(), stored);
    const ReadInOperation again = ReadWholeInOperation(a);
    EXPECT_EQ(again.bytes, stored);
    if (failure.reconnects) {
      EXPECT_GT(again.reads, 0);
      EXPECT_NE(again.mark, before.mark);
    } else {
      EXPECT_EQ(again.reads, 0);
      EXPECT_EQ(again.mark, before.mark);
    }
  }
}

// Another till writes the file between two operations of this one, in each way a file is
// written: this till's next operation, and its next page, read the other till's bytes, and the
// mark it reads went up by one.
TEST_F(Kept, ATillReadsWhatAnotherTillWroteBetweenTwoOfItsOperations) {
  MarkedTill a(db_->ConnInfo()), b(db_->ConnInfo());
  struct Case {
    const char* what;
    std::function<void(MarkedTill&)> write;
  };
  const Case cases[] = {
      {"an operation",
       [](MarkedTill& t) {
         RecordFile f = t.dir.OpenRecords(kKeptFile, kKeptLength);
         OperationScope op(t.dir, {&f});
         f.Write(2, Record("opB2"));
         f.Write(39, Record("opB9"));
         op.Commit();
       }},
      {"a write outside an operation",
       [](MarkedTill& t) { t.dir.OpenRecords(kKeptFile, kKeptLength).Write(4, Record("outB")); }},
      {"a record added to a file that grows",
       [](MarkedTill& t) {
         RecordFile f = t.dir.OpenOrCreateRecords(kKeptFile, kKeptLength, /*may_grow=*/true);
         f.Write(f.Count() + 1, Record("grow"));
       }},
      {"the file made again whole, shorter",
       [](MarkedTill& t) {
         const std::vector<std::uint8_t> whole = Record("new1");
         t.shop->CreateWhole(kKeptFile, whole, /*replace=*/true);
       }},
      {"the file made again as it was",
       [](MarkedTill& t) { t.shop->CreateWhole(kKeptFile, Numbered("s"), true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadInOperation before = ReadWholeInOperation(a);
    EXPECT_EQ(ReadWholeInOperation(a).reads, 0);
    c.write(b);
    const std::string stored = Stored();
    ASSERT_NE(stored, before.bytes);
    const ReadInOperation after = ReadWholeInOperation(a);
    EXPECT_EQ(after.bytes, stored);
    EXPECT_EQ(after.mark, *before.mark + 1);
    // A page reads it too, and the next page what b writes meanwhile.
    RecordFile f = a.dir.OpenRecordsToRead(kKeptFile, kKeptLength);
    std::vector<std::uint8_t> seen(kKeptLength);
    {
      PageRead page(a.dir);
      f.Read(1, seen);
      EXPECT_EQ(std::string(seen.begin(), seen.end()), stored.substr(0, kKeptLength));
    }
    b.dir.OpenRecords(kKeptFile, kKeptLength).Write(1, Record("pgB1"));
    {
      PageRead page(a.dir);
      f.Read(1, seen);
      EXPECT_EQ(seen, Record("pgB1"));
    }
  }
}

// A shop made before the files had marks gets them from the first till; a till whose role may
// not add them (it may only read and write the shop's rows) works all the same, keeps nothing
// from one operation to the next and says it has no marks.
TEST_F(Kept, AShopMadeBeforeTheMarksGetsThemAndARoleThatMayNotAddThemKeepsNothing) {
  db_->Exec("DROP TABLE shelfward.marks");
  {
    MarkedTill a(db_->ConnInfo());
    const ReadInOperation first = ReadWholeInOperation(a);
    EXPECT_EQ(first.bytes, Stored());
    EXPECT_EQ(first.mark, 0u);
    EXPECT_EQ(db_->Exec("SELECT to_regclass('shelfward.marks') IS NOT NULL"), "t");
  }
  db_->Exec("DROP TABLE shelfward.marks");
  const std::string role = "clerk_" + db_->Name();
  db_->Admin("CREATE ROLE " + role + " LOGIN");
  db_->Exec("GRANT USAGE ON SCHEMA shelfward TO " + role +
            "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA shelfward TO " + role);
  {
    MarkedTill clerk(db_->ConnInfo() + " user=" + role), b(db_->ConnInfo());
    const ReadInOperation first = ReadWholeInOperation(clerk);
    EXPECT_EQ(first.bytes, Stored());
    EXPECT_EQ(first.mark, std::nullopt);
    b.dir.OpenRecords(kKeptFile, kKeptLength).Write(1, Record("roB1"));
    const ReadInOperation again = ReadWholeInOperation(clerk);
    EXPECT_EQ(again.bytes, Stored());
    EXPECT_GT(again.reads, 0);
    {
      RecordFile f = clerk.dir.OpenRecords(kKeptFile, kKeptLength);
      OperationScope op(clerk.dir, {&f});
      f.Write(2, Record("clk2"));
      op.Commit();
    }
    EXPECT_EQ(Stored().substr(kKeptLength, 4), "clk2");
  }
  db_->Exec("REASSIGN OWNED BY " + role + " TO shelfward; DROP OWNED BY " + role);
  db_->Admin("DROP ROLE " + role);
}

// --- The storage through a DataDir, on either back end ---------------------------------------

// The record files and settings as the stores see them, through a DataDir only: the same on a
// folder and on a database till (which skips without a test server).
class EitherBackEnd : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string_view(GetParam()) == "folder") return;
    std::string why;
    const std::optional<std::string> host = ClusterFolder(why);
    if (!host) GTEST_SKIP() << why;
    db_ = std::make_unique<TestDatabase>(*host);
    auto shop = std::make_shared<DatabaseShop>(db_->ConnInfo());
    shop->CreateSchema();
    dir_.SetBackend(shop);
  }
  std::string Records(RecordFile& f) {
    std::vector<std::uint8_t> all(static_cast<std::size_t>(f.Count()) * f.RecordLength());
    f.ReadRange(1, all);
    return std::string(all.begin(), all.end());
  }
  static std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

  std::unique_ptr<TestDatabase> db_;
  TempFolder folder_{"either"};
  DataDir dir_{folder_.path()};
};

TEST_P(EitherBackEnd, AMissingFileIsNotFoundAndAFailedOpenCreatesNothing) {
  try {
    dir_.OpenRecords("STOCK.DAT", 140);
    FAIL() << "no exception";
  } catch (const FileNotFound& e) {
    EXPECT_EQ(e.name(), "STOCK.DAT");
  }
  EXPECT_THROW(dir_.OpenRecordsToRead("STOCK.DAT", 140), FileNotFound);
  EXPECT_FALSE(dir_.Exists("STOCK.DAT"));
}

// Records are read and written in place; a file that may not grow refuses a record past its end,
// record 0 and a record of the wrong length; one that may grow takes only the record just past
// its end; ranges move inside the file only, and a refused one writes nothing.
TEST_P(EitherBackEnd, RecordsAndRangesInPlaceAndNothingPastTheEnd) {
  {
    RecordFile grows = dir_.OpenOrCreateRecords("F.DAT", 4, /*may_grow=*/true);
    EXPECT_EQ(grows.Count(), 0);
    EXPECT_THROW(grows.Write(2, Bytes("aaaa")), DiskError);
    for (const char* r : {"aaaa", "bbbb", "cccc", "dddd"}) grows.Write(grows.Count() + 1, Bytes(r));
    EXPECT_THROW(grows.WriteRange(5, Bytes("eeeeffff")), DiskError)
        << "a growing file takes one record more";
    EXPECT_EQ(grows.Count(), 4);
  }
  RecordFile f = dir_.OpenRecords("F.DAT", 4);
  EXPECT_EQ(f.Count(), 4);
  EXPECT_EQ(Records(f), "aaaabbbbccccdddd");
  f.Write(2, Bytes("2222"));
  f.WriteRange(3, Bytes("XXXXYYYY"));
  EXPECT_THROW(f.Write(5, Bytes("zzzz")), DiskError);
  EXPECT_THROW(f.Write(0, Bytes("zzzz")), DiskError);
  EXPECT_THROW(f.Write(1, Bytes("zzz")), DiskError) << "a record of the wrong length";
  std::vector<std::uint8_t> rec(4), past(8), partial(6);
  EXPECT_THROW(f.Read(5, rec), DiskError);
  EXPECT_THROW(f.ReadRange(4, past), DiskError) << "the range runs past the end";
  EXPECT_THROW(f.WriteRange(4, past), DiskError);
  EXPECT_THROW(f.ReadRange(1, partial), DiskError) << "no whole number of records";
  f.ReadRange(5, {});  // no records: nothing to read, even at the end
  RecordFile again = dir_.OpenRecordsToRead("F.DAT", 4);
  EXPECT_EQ(again.Count(), 4);
  EXPECT_EQ(Records(again), "aaaa2222XXXXYYYY");
}

// A file opened to read (the reading modes, the reports) is never written: a write through it
// fails and leaves the records as they were. On a database till such a write went through.
TEST_P(EitherBackEnd, AFileOpenedToReadRefusesEveryWrite) {
  dir_.OpenOrCreateRecords("F.DAT", 4, /*may_grow=*/true).Write(1, Bytes("aaaa"));
  RecordFile f = dir_.OpenRecordsToRead("F.DAT", 4);
  EXPECT_THROW(f.Write(1, Bytes("rrrr")), DiskError);
  EXPECT_THROW(f.WriteRange(1, Bytes("rrrr")), DiskError);
  EXPECT_EQ(Records(f), "aaaa");
  RecordFile writable = dir_.OpenRecords("F.DAT", 4);
  EXPECT_EQ(Records(writable), "aaaa");
}

TEST_P(EitherBackEnd, ASettingIsReplacedWholeAndADroppedOperationKeepsTheOld) {
  dir_.ReplaceSettingLine("TAX.INI", " .05");
  EXPECT_EQ(dir_.ReadFirstItem("TAX.INI"), ".05");
  dir_.ReplaceSettingLine("TAX.INI", " .06");
  EXPECT_EQ(dir_.ReadFirstItem("TAX.INI"), ".06");
  EXPECT_EQ(dir_.ReadLines("TAX.INI"), std::vector<std::string>{" .06"});
  EXPECT_FALSE(dir_.Exists("TAX.INI.new")) << "nothing is left beside it";
  {
    OperationScope op(dir_, {});
    op.ReplaceSettingLine("TAX.INI", " .07");
  }  // dropped
  EXPECT_EQ(dir_.ReadFirstItem("TAX.INI"), ".06");
  {
    OperationScope op(dir_, {});
    op.ReplaceSettingLine("TAX.INI", " .08");
    op.Commit();
  }
  EXPECT_EQ(dir_.ReadFirstItem("TAX.INI"), ".08");
}

INSTANTIATE_TEST_SUITE_P(Storage, EitherBackEnd, ::testing::Values("folder", "database"),
                         [](const auto& info) { return std::string(info.param); });

// A line of what one till of TillsAtOnce did: a customer it added ("C phone last first") or a
// sale it closed ("S number", the quantity of each item).
void LogLine(const std::filesystem::path& file, const std::string& line) {
  std::ofstream(file, std::ios::app) << line << "\n";
}

// 2 and then 8 tills (processes of their own, each with its own connection, as keepbook
// processes are) at once on one shop: each adds customers whose telephone numbers all share one
// home slot and customers kept by one last name, and closes sales of the same ten items on two
// days until they are gone. Afterwards: every customer found by telephone or name and listed in
// the name index; every invoice number once; each item's on hand its start less what the stored
// invoices sold, never below zero; each day's totals the sum of that day's invoices; the shop
// checks clean; the owner's views read the same.
class TillsAtOnce : public Database, public ::testing::WithParamInterface<int> {};

TEST_P(TillsAtOnce, AddCustomersOfOneHomeSlotAndSellTheSameItemsDownToNothing) {
  const int tills = GetParam();
  Capacities caps = testing::SmallSaleCapacities();
  caps.InvoiceSlots = 400;
  MakeShop(caps);
  constexpr int kItems = 10;
  constexpr int kCustomersPerTill = 4;                // two by telephone, two by name
  const float start = static_cast<float>(tills) * 6;  // sold out well before the tills stop
  const char* days[] = {"12-21-2026", "12-22-2026"};
  std::vector<std::int64_t> items;
  {
    TempFolder f("setup");
    Installation inst{Till(f), caps};
    StockStore store(inst);
    for (int i = 0; i < kItems; ++i) {
      StockRecord r = StockRecord::Empty();
      r.SetDescription("ITEM " + std::to_string(i));
      r.SetUnitCode('1');
      r.SetTaxable('N');
      r.SetPrice1(static_cast<float>(1 + i));
      r.SetBreakCount('0');
      std::int64_t slot = 0;
      store.AddItem("P" + std::to_string(i), r, slot);
      store.AddLot(slot, "P" + std::to_string(i), 10126, start, 1.0f);
      items.push_back(slot);
    }
  }
  const std::vector<double> phones = PhonesOfOneHome(caps, 2125550000, tills * 2);
  TempFolder logs("logs");
  EXPECT_TRUE(RunInProcesses(tills, [&](int t) {
    const std::filesystem::path log = logs.path() / ("till" + std::to_string(t));
    TempFolder f("till");
    Installation inst{Till(f), caps};
    StockStore store(inst);
    CustomerStore customers(inst);
    RecordFile invoices = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
    std::mt19937 random(static_cast<unsigned>(t));
    for (int n = 0; n < 30; ++n) {
      if (n % 5 == 0 && n / 5 < kCustomersPerTill) {
        const int c = n / 5;
        const std::string last =
            c < 2 ? "T" + std::to_string(t) + "C" + std::to_string(c) : std::string("JONES");
        const std::string first = "F" + std::to_string(t) + "N" + std::to_string(c);
        const CustomerKey key =
            c < 2 ? PhoneKey(caps, phones[t * 2 + c]) : NameKey(caps, last, first);
        std::int64_t slot = key.home;
        if (customers.Reserve(key, slot) != SeekResult::NoRecord ||
            customers.Add(slot, key, NamedData(last, first)) != CustomerStore::Outcome::Done)
          throw std::runtime_error("customer " + last + " not added");
        LogLine(log, "C " + std::to_string(key.phone) + " " + last + " " + first);
      }
      Sale sale;
      sale.customer.first_name = "CASH CUSTOMER";
      std::vector<float> sold(kItems, 0);
      for (int line = 0; line < 3; ++line) {
        SaleLine l;
        const std::size_t i = random() % items.size();
        l.item_slot = items[i];
        l.quantity = static_cast<float>(1 + random() % 2);
        l.unit_price = static_cast<float>(1 + i);
        l.line_total = l.quantity * l.unit_price;
        sale.lines.push_back(l);
        sold[i] += l.quantity;
      }
      sale.invoice_number = 1;  // every till starts from the same number
      CountTotals(sale);
      DayTotals day{};
      try {
        const ClosedSale closed = CloseSale(inst, store, invoices, sale, days[n % 2], day);
        std::string line = "S " + std::to_string(static_cast<std::int64_t>(closed.invoice_number));
        for (float q : sold) line += " " + std::to_string(static_cast<int>(q));
        LogLine(log, line);
      } catch (const NotEnoughInventory&) {
      }
    }
  }));

  // What the tills say they did.
  std::map<std::int64_t, std::vector<int>> sales;  // invoice number: quantity of each item
  std::vector<std::pair<CustomerKey, std::string>> added;
  for (int t = 0; t < tills; ++t) {
    std::ifstream in(logs.path() / ("till" + std::to_string(t)));
    std::string kind;
    while (in >> kind) {
      if (kind == "C") {
        double phone = 0;
        std::string last, first;
        in >> phone >> last >> first;
        added.emplace_back(phone != 0 ? PhoneKey(caps, phone) : NameKey(caps, last, first), last);
      } else {
        std::int64_t number = 0;
        in >> number;
        std::vector<int>& q = sales[number];
        EXPECT_TRUE(q.empty()) << "invoice " << number << " closed twice";
        q.resize(kItems);
        for (int& x : q) in >> x;
      }
    }
  }
  EXPECT_EQ(static_cast<int>(added.size()), tills * kCustomersPerTill);

  TempFolder f("after");
  Installation inst{Till(f), caps};
  StockStore store(inst);
  RecordFile invoices = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
  std::vector<int> sold(kItems, 0);
  std::map<double, double> day_sum;
  double sold_total = 0;
  std::set<std::int32_t> numbers;
  for (std::int64_t n = 1; n <= invoices.Count(); ++n) {
    const auto r = invoices.Get<InvoiceRecord>(n);
    if (r.Status() != 0) continue;
    EXPECT_TRUE(numbers.insert(r.InvoiceNumber()).second) << "invoice " << r.InvoiceNumber();
    const auto it = sales.find(r.InvoiceNumber());
    ASSERT_NE(it, sales.end()) << "invoice " << r.InvoiceNumber() << " closed by no till";
    double total = 0;
    for (int i = 0; i < kItems; ++i) {
      sold[i] += it->second[i];
      total += it->second[i] * (1 + i);
    }
    EXPECT_NEAR(r.SaleTotal(), total, 0.001);
    day_sum[r.SaleDate()] += r.SaleTotal();
    sold_total += r.SaleTotal();
  }
  EXPECT_EQ(numbers.size(), sales.size());  // every close a till saw succeed is stored
  EXPECT_GT(numbers.size(), static_cast<std::size_t>(tills * 3));
  double on_hand_total = 0;
  for (int i = 0; i < kItems; ++i) {
    const float q = store.OnHandQuantity(store.ItemAt(items[i]));
    EXPECT_GE(q, 0) << "item " << i;
    EXPECT_FLOAT_EQ(q, start - static_cast<float>(sold[i])) << "item " << i;
    on_hand_total += q;
  }
  EXPECT_LT(on_hand_total, kItems * start / 4);  // sold down to (nearly) nothing
  EXPECT_NEAR(LoadDayTotals(inst.dir, days[0]).total, day_sum[12212026], 0.001);
  EXPECT_NEAR(LoadDayTotals(inst.dir, days[1]).total, day_sum[12222026], 0.001);

  CustomerStore customers(inst);
  const std::set<std::int64_t> by_name = NameIndexSlots(inst.dir);
  EXPECT_EQ(by_name.size(), added.size());
  for (const auto& [key, last] : added) ExpectStored(customers, key, last, by_name);
  EXPECT_EQ(CheckInstallation(inst.dir, caps), std::vector<std::string>{});

  // The owner's views read the same: the invoices, their sum, the day's total; none writes.
  DatabaseShop shop(db_->ConnInfo());
  const auto rows = shop.Query(
      "SELECT count(*), count(DISTINCT invoice_number), sum(total), "
      "(SELECT sum(total) FROM shelfward.day_totals), "
      "(SELECT sum(on_hand) FROM shelfward.items) FROM shelfward.invoices");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::to_string(numbers.size()));
  EXPECT_EQ(rows[0][1], std::to_string(numbers.size()));
  EXPECT_NEAR(std::stod(rows[0][2]), sold_total, 0.001);
  EXPECT_NEAR(std::stod(rows[0][3]), sold_total, 0.001);
  EXPECT_NEAR(std::stod(rows[0][4]), on_hand_total, 0.001);
  EXPECT_THROW(shop.Query("DELETE FROM shelfward.invoices"), DiskError);
}

INSTANTIATE_TEST_SUITE_P(Tills, TillsAtOnce, ::testing::Values(2, 8));

}  // namespace
}  // namespace shelfward
