// The costs that must not grow with the files: the same operations on shops of the default
// capacities (1x), four times them (4x) and the largest the record formats allow (int16 links:
// 21,840 customers, 32,767 items; invoices up to 10 million). Each row at 4x and at the largest
// size is judged against the same operation at 1x (within 2x), the largest also against its
// absolute target. Beside them SQLite, the database a shop would pick instead, adds a customer
// with its six index entries and looks one up by key in the same run.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/first_page.h"
#include "bench/shop.h"
#include "bench/table.h"
#include "console/script_backend.h"
#include "customers/customer_keys.h"
#include "customers/customer_list.h"
#include "customers/customer_store.h"
#include "ledger/invoice_file.h"
#include "sale/point_of_sale.h"
#include "sale/sale_close.h"
#include "stock/stock_dialogs.h"
#include "stock/stock_store.h"
#include "stock/stock_test_files.h"
#include "store/folder_lock.h"
#include "store/installation.h"
#include "store/operation.h"
#include "values/errors.h"

namespace shelfward::bench {
namespace {

struct Scale {
  const char* name;
  int customer_prime;  // P: P - 1 customers at most
  int items;           // stock slots
  int invoices;
};
// 1x: the defaults. Largest: the prime P with P + P/2 <= 32767; 32,767 items; 10 million
// invoices.
constexpr Scale kScales[] = {
    {"1x", 2003, 4000, 50000}, {"4x", 8009, 16000, 200000}, {"max", 21841, 32767, 10000000}};

Capacities CapsOf(const Scale& s) {
  Capacities caps;
  caps.CustomerPrimeSlots = s.customer_prime;
  caps.StockSlots = s.items;
  return caps;
}

template <class Case>
Case& CaseOf(const Scale& s) {
  static std::map<std::string, std::unique_ptr<Case>> cases;
  auto& c = cases[s.name];
  if (!c) c = std::make_unique<Case>(s);
  return *c;
}

// ---- Customers: every index one entry short of full (P - 2 customers by telephone).

// How many turns each of the two adds beside each other takes (the customer add beside SQLite's).
constexpr std::size_t kAddTurns = 9;

struct CustomerCase {
  // Each iteration of a measured run works on its own customer (the first as the earlier runs
  // measured it), so that none finds what an earlier iteration left (an index entry moved to
  // the end by a change, a chain shortened by a delete). One more, the last, is the untimed
  // operation that comes first (OnCustomers).
  static constexpr std::size_t kEach = 60;
  static constexpr std::size_t kWarm = kEach;
  Shop shop;
  std::optional<Snapshot> files;
  std::vector<CustomerRecord> extras;       // new customers to add, one per iteration
  std::vector<CustomerRecord> turn_extras;  // and for each turn of the add beside SQLite's
  std::vector<StoredCustomer> middles;      // customers from the middle of the indexes to change
  std::vector<StoredCustomer> heads;        // customers from there heading a chain, to delete
  std::vector<CustomerKey> found, absent;
  StoredCustomer middle;

  explicit CustomerCase(const Scale& s) : shop(std::string("bench-cust-") + s.name, CapsOf(s)) {
    std::mt19937 rng(12);
    const Capacities& caps = shop.inst().caps;
    shop.AddRandomCustomers(rng, caps.CustomerPrimeSlots - 2, 0);
    files.emplace(shop.inst().dir, CustomerFileNames());
    extras.push_back(RandomCustomer(rng, RandomPhone(rng)));
    for (std::size_t i = 0; i < shop.customers().size() && found.size() < 500; i += 7) {
      const CustomerRecord& r = shop.customers()[i].record;
      found.push_back({r.Phone(), "", "", CustomerHomeSlot(caps, r.Phone())});
    }
    for (int i = 0; i < 500; ++i) {
      const double phone = RandomPhone(rng);
      absent.push_back({phone, "", "", CustomerHomeSlot(caps, phone)});
    }
    while (extras.size() < kEach + 1) extras.push_back(RandomCustomer(rng, RandomPhone(rng)));
    RecordFile file = shop.inst().dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
    const auto& all = shop.customers();
    middle = all[all.size() / 2];
    for (std::size_t i = all.size() / 2; i < all.size() && heads.size() < kEach + 1; ++i) {
      const CustomerRecord r = file.Get<CustomerRecord>(all[i].slot);
      if (r.NextFlag() == CustomerRecord::kUsed && r.PrevFlag() == CustomerRecord::kFree)
        heads.push_back(all[i]);
    }
    if (!heads.empty()) middle = heads.front();
    // The customer heading a chain first, as the earlier runs changed it, then its neighbours.
    middles.push_back(middle);
    for (std::size_t i = all.size() / 2; middles.size() < kEach + 1; ++i)
      if (all[i].slot != middle.slot) middles.push_back(all[i]);
    if (heads.empty()) heads.push_back(middle);
    while (turn_extras.size() < kEach * kAddTurns)
      turn_extras.push_back(RandomCustomer(rng, RandomPhone(rng)));
  }
};

// As a till works: the folder's writer (its lock held), one store for its operations one after
// another. `op(c, store, i)` is measured; `undo(c, store, i)`, not measured, puts back what the
// next iteration needs. One operation on a customer of its own comes first, untimed: what the
// store keeps is read by the first operation after the lock is taken, once a session (the row
// "the first customer add of a session" measures that one).
//
// TimeEachCustomer is the measured loop alone, through a store the caller holds.
template <class Op, class Undo>
void TimeEachCustomer(benchmark::State& state, CustomerCase& c, CustomerStore& store, Op op,
                      Undo undo) {
  std::size_t i = 0;
  for (auto _ : state) {
    op(c, store, i % CustomerCase::kEach);
    state.PauseTiming();
    undo(c, store, i % CustomerCase::kEach);
    ++i;
    state.ResumeTiming();
  }
}

template <class Op, class Undo>
void OnCustomers(benchmark::State& state, const Scale& s, Op op, Undo undo) {
  CustomerCase& c = CaseOf<CustomerCase>(s);
  c.files->Restore();
  {
    FolderLock lock(c.shop.inst().dir);
    CustomerStore store(c.shop.inst());
    op(c, store, CustomerCase::kWarm);
    undo(c, store, CustomerCase::kWarm);
    TimeEachCustomer(state, c, store, op, undo);
  }
  c.files->Restore();
}

CustomerKey PhoneKey(const Capacities& caps, const CustomerRecord& r) {
  return {r.Phone(), "", "", CustomerHomeSlot(caps, r.Phone())};
}

void AddNew(CustomerStore& store, const Capacities& caps, const CustomerRecord& r) {
  const CustomerKey key = PhoneKey(caps, r);
  std::int64_t slot = key.home;
  if (store.Reserve(key, slot) != SeekResult::NoRecord ||
      store.Add(slot, key, r) != CustomerStore::Outcome::Done)
    throw std::runtime_error("the new customer could not be added");
}

// The indexes one short of full again.
void RemoveNew(CustomerStore& store, const Capacities& caps, const CustomerRecord& r) {
  const CustomerKey key = PhoneKey(caps, r);
  std::int64_t slot = key.home;
  if (store.Find(key, slot) != SeekResult::RecordFound)
    throw std::runtime_error("the new customer was not stored");
  store.Delete(slot);
}

void CustomerAdd(benchmark::State& state, const Scale& s) {
  OnCustomers(
      state, s,
      [](CustomerCase& c, CustomerStore& store, std::size_t i) {
        AddNew(store, c.shop.inst().caps, c.extras[i]);
      },
      [](CustomerCase& c, CustomerStore& store, std::size_t i) {
        RemoveNew(store, c.shop.inst().caps, c.extras[i]);
      });
}

// The add beside SQLite's, whose database stays open across its turns: a till that stays open
// across them too (the lock taken and the store made at the first turn, one untimed add first,
// given up after the last), so that neither side's turns begin a session. Each turn adds
// customers of its own (CustomerCase::turn_extras), each removed again untimed, as the writing
// rows do: none finds the file as an earlier add of the same customer left it.
struct AddSession {
  std::unique_ptr<FolderLock> lock;
  std::unique_ptr<CustomerStore> store;
  std::size_t turns = 0;
};

void CustomerAddInSession(benchmark::State& state, const Scale& s) {
  CustomerCase& c = CaseOf<CustomerCase>(s);
  static std::map<std::string, AddSession> sessions;
  AddSession& session = sessions[s.name];
  if (!session.store) {
    c.files->Restore();
    session.lock = std::make_unique<FolderLock>(c.shop.inst().dir);
    session.store = std::make_unique<CustomerStore>(c.shop.inst());
    AddNew(*session.store, c.shop.inst().caps, c.extras[CustomerCase::kWarm]);
    RemoveNew(*session.store, c.shop.inst().caps, c.extras[CustomerCase::kWarm]);
  }
  const auto own = [&session](CustomerCase& c, std::size_t i) -> const CustomerRecord& {
    return c.turn_extras[session.turns * CustomerCase::kEach + i];
  };
  TimeEachCustomer(
      state, c, *session.store,
      [&own](CustomerCase& c, CustomerStore& store, std::size_t i) {
        AddNew(store, c.shop.inst().caps, own(c, i));
      },
      [&own](CustomerCase& c, CustomerStore& store, std::size_t i) {
        RemoveNew(store, c.shop.inst().caps, own(c, i));
      });
  if (++session.turns < kAddTurns) return;
  session = AddSession{};
  c.files->Restore();
}

// What a till does as it takes the folder at its start: the lock, a journal left behind looked
// for, and its own journal made (flushed, with the folder's entry for it).
struct TillStart {
  explicit TillStart(const Installation& inst) : lock(inst.dir) {
    StartTill(inst.dir, InstallationJournalBounds(inst.caps));
  }
  FolderLock lock;
};

// A till's start alone, on a folder opened afresh; the folder is given up again untimed.
void TakeFolder(benchmark::State& state, const Scale& s) {
  CustomerCase& c = CaseOf<CustomerCase>(s);
  c.files->Restore();
  for (auto _ : state) {
    auto inst =
        std::make_unique<Installation>(DataDir(c.shop.inst().dir.root()), c.shop.inst().caps);
    auto start = std::make_unique<TillStart>(*inst);
    state.PauseTiming();
    start.reset();
    inst.reset();
    state.ResumeTiming();
  }
}

// The first add after the program took the folder, as at the start of a till's day: a folder
// opened afresh (nothing kept from an earlier store), the store reads what it keeps (the index
// images, the slots' statuses), its journal made at the start.
void CustomerFirstAdd(benchmark::State& state, const Scale& s) {
  CustomerCase& c = CaseOf<CustomerCase>(s);
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.files->Restore();
    {
      const Installation inst{DataDir(c.shop.inst().dir.root()), c.shop.inst().caps};
      const TillStart start(inst);
      CustomerStore store(inst);
      const CustomerRecord& extra = c.extras[i++ % CustomerCase::kEach];
      const CustomerKey key = PhoneKey(inst.caps, extra);
      std::int64_t slot = key.home;
      state.ResumeTiming();
      if (store.Reserve(key, slot) != SeekResult::NoRecord ||
          store.Add(slot, key, extra) != CustomerStore::Outcome::Done)
        throw std::runtime_error("the new customer could not be added");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  c.files->Restore();
}

void CustomerChange(benchmark::State& state, const Scale& s) {
  OnCustomers(
      state, s,
      [](CustomerCase& c, CustomerStore& store, std::size_t i) {
        const StoredCustomer& m = c.middles[i];
        const CustomerRecord before = store.Read(m.slot);
        CustomerRecord after = before;
        after.SetCity("NEW CITY");
        after.SetState("ZZ");
        after.SetZipCode("99999");
        const CustomerKey key{before.Phone(), "", "", before.HomeSlot()};
        store.Change(m.slot, key, before, after);
      },
      [](CustomerCase&, CustomerStore&, std::size_t) {});
}

void CustomerDelete(benchmark::State& state, const Scale& s) {
  OnCustomers(
      state, s,
      [](CustomerCase& c, CustomerStore& store, std::size_t i) {
        store.Delete(c.heads[i % c.heads.size()].slot);
      },
      [](CustomerCase&, CustomerStore&, std::size_t) {});
}

void CustomerLookup(benchmark::State& state, const Scale& s, bool found) {
  CustomerCase& c = CaseOf<CustomerCase>(s);
  TimeCustomerLookups(state, c.shop.inst(), found ? c.found : c.absent,
                      found ? SeekResult::RecordFound : SeekResult::NoRecord);
}

void CustomerListDialogue(Console& con, const Installation& inst, CustomerListKind kind) {
  CustomerList(con, inst, kind);
}

void CustomerFirstPage(benchmark::State& state, const Scale& s) {
  CustomerCase& c = CaseOf<CustomerCase>(s);
  FirstPage(
      state, c.shop.inst(),
      [](Console& con, const Installation& inst) {
        CustomerListDialogue(con, inst, CustomerListKind::ByName);
      },
      "1{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}",
      {1, "                            CUSTOMER LIST BY NAME"}, &*c.files);
}

// The end of a list: a shop of two customers listed by record number to "NO MORE RECORDS",
// past every free entry of the index.
struct FewCustomersCase {
  Shop shop;
  explicit FewCustomersCase(const Scale& s) : shop(std::string("bench-few-") + s.name, CapsOf(s)) {
    std::mt19937 rng(3);
    shop.AddRandomCustomers(rng, 2, 0);
  }
};

void CustomerListEnd(benchmark::State& state, const Scale& s) {
  FewCustomersCase& c = CaseOf<FewCustomersCase>(s);
  FirstPage(state, c.shop.inst(),
            [](Console& con, const Installation& inst) {
              CustomerListDialogue(con, inst, CustomerListKind::ByNumber);
            },
            "1{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}",
            {22, "NO MORE RECORDS"});
}

// ---- Stock: 90 % of the stock slots hold items, entered through the store in a random order.

struct StockCase {
  // As for the customers: each iteration works on its own item, and one more (the last) is
  // worked on before the measured ones.
  static constexpr std::size_t kEach = 60;
  Shop shop;
  std::optional<Snapshot> files;
  std::vector<std::string> numbers;
  std::vector<std::string> extras;  // numbers no item has, to add
  std::vector<std::string>
      middles;            // items from the middle of the entry order, to change or delete
  std::int64_t slot = 0;  // the slot the next operation works on

  explicit StockCase(const Scale& s) : shop(std::string("bench-items-") + s.name, CapsOf(s)) {
    ScriptBackend backend;
    Console con(backend);
    StockStore store(shop.inst());
    std::mt19937 rng(static_cast<unsigned>(s.items));
    const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
    auto random_number = [&] {
      std::string number;
      const int length = 4 + static_cast<int>(rng() % 6);
      for (int k = 0; k < length; ++k) number += chars[rng() % chars.size()];
      return number;
    };
    const int items = s.items * 9 / 10;
    while (static_cast<int>(numbers.size()) < items) {
      std::string number = random_number();
      if (store.FindItem(number)) continue;
      std::int64_t at = 0;
      store.AddItem(number, testing::ItemData("BENCH ITEM"), at);
      numbers.push_back(number);
    }
    while (extras.size() <= kEach) {
      std::string number = random_number();
      if (!store.FindItem(number) &&
          std::find(extras.begin(), extras.end(), number) == extras.end())
        extras.push_back(number);
    }
    middles.assign(numbers.begin() + static_cast<std::ptrdiff_t>(numbers.size() / 2),
                   numbers.begin() + static_cast<std::ptrdiff_t>(numbers.size() / 2 + kEach + 1));
    files.emplace(shop.inst().dir, std::vector<std::string>{std::string(kStockFileName),
                                                            std::string(kStockIndexFileName)});
  }
};

// The stock writing rows, as a till works (OnCustomers): the folder's lock held, one store.
// Untimed, `aim(c, store, i)` before item i's operation and `undo(c, store, i)` after it.
struct StockRow {
  std::function<void(StockCase&, StockStore&, std::size_t)> aim, op, undo;
};

void OnStock(benchmark::State& state, const Scale& s, const StockRow& row) {
  StockCase& c = CaseOf<StockCase>(s);
  c.files->Restore();
  {
    FolderLock lock(c.shop.inst().dir);
    StockStore store(c.shop.inst());
    // What the store keeps is read by the first operation under the lock, not measured.
    row.aim(c, store, StockCase::kEach);
    row.op(c, store, StockCase::kEach);
    row.undo(c, store, StockCase::kEach);
    row.aim(c, store, 0);
    std::size_t i = 0;
    for (auto _ : state) {
      row.op(c, store, i % StockCase::kEach);
      state.PauseTiming();
      row.undo(c, store, i % StockCase::kEach);
      ++i;
      row.aim(c, store, i % StockCase::kEach);
      state.ResumeTiming();
    }
  }
  c.files->Restore();
}

// The slot of a middle item, for the next change or delete; 0 once it is gone (the aim after
// the last iteration wraps round to the first item).
void AimAtMiddle(StockCase& c, StockStore& store, std::size_t i) {
  const auto found = store.FindItem(c.middles[i]);
  c.slot = found ? found->slot : 0;
}

std::int64_t MiddleSlot(const StockCase& c) {
  if (c.slot == 0) throw std::runtime_error("the middle item was worked on before");
  return c.slot;
}

void Nothing(StockCase&, StockStore&, std::size_t) {}

void StockAdd(benchmark::State& state, const Scale& s) {
  OnStock(
      state, s,
      {Nothing,
       [](StockCase& c, StockStore& store, std::size_t i) {
         if (store.AddItem(c.extras[i], testing::ItemData("NEW ITEM"), c.slot) != StoreResult::Done)
           throw std::runtime_error("the new item could not be added");
       },
       // 90 % full again.
       [](StockCase& c, StockStore& store, std::size_t) {
         if (!store.DeleteItem(c.slot).deleted)
           throw std::runtime_error("the new item could not be deleted");
       }});
}

void StockChange(benchmark::State& state, const Scale& s) {
  OnStock(state, s,
          {AimAtMiddle,
           [](StockCase& c, StockStore& store, std::size_t) {
             store.ChangeItem(MiddleSlot(c), testing::ItemData("CHANGED ITEM", 2.0f), false);
           },
           Nothing});
}

void StockDelete(benchmark::State& state, const Scale& s) {
  OnStock(state, s,
          {AimAtMiddle,
           [](StockCase& c, StockStore& store, std::size_t) {
             if (!store.DeleteItem(MiddleSlot(c)).deleted)
               throw std::runtime_error("the middle item could not be deleted");
           },
           Nothing});
}

void StockLookup(benchmark::State& state, const Scale& s, bool found) {
  StockCase& c = CaseOf<StockCase>(s);
  ScriptBackend backend;
  Console con(backend);
  StockStore store(c.shop.inst());
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& n = c.numbers[(i++ * 7) % c.numbers.size()];
    // Absent: a number no item has (the generated ones are 4 to 9 characters long).
    const std::string number = found ? n : n + "Q";
    if (store.FindItem(number).has_value() != found) {
      state.SkipWithError("a lookup gave the wrong answer");
      break;
    }
  }
}

void StockFirstPage(benchmark::State& state, const Scale& s) {
  StockCase& c = CaseOf<StockCase>(s);
  FirstPage(
      state, c.shop.inst(),
      [](Console& con, const Installation& inst) {
        InventoryListMenu(con, inst, [&con] { return con.WaitKey(); });
      },
      "2{ENTER}", {1, "                          STOCK LIST BY STOCK NUMBER"}, &*c.files);
}

// ---- The point of sale: INVOICE.DAT 99 % full.

struct SaleCase {
  Shop shop;
  std::int64_t first_free = 0;
  std::vector<std::int64_t> items;
  std::optional<Snapshot> before;  // every file but INVOICE.DAT
  std::optional<Snapshot> after;
  InvoiceRecord free_record, stored_record;

  explicit SaleCase(const Scale& s) : shop(std::string("bench-pos-") + s.name, Caps(s)) {
    const DataDir& dir = shop.inst().dir;
    {
      ScriptBackend backend;
      Console con(backend);
      StockStore store(shop.inst());
      for (int i = 0; i < 5; ++i) {
        StockRecord r = testing::ItemData("BENCH ITEM " + std::to_string(i));
        const std::string number = "ITEM" + std::to_string(i);
        std::int64_t slot = 0;
        store.AddItem(number, r, slot);
        store.AddLot(slot, number, 10126, 3, 1.0f);
        store.AddLot(slot, number, 20126, 10, 1.2f);
        items.push_back(slot);
      }
    }
    // 99 % of the invoice records in use, numbered from 1, written in blocks.
    const std::int64_t used = static_cast<std::int64_t>(s.invoices) * 99 / 100;
    {
      FileStorage file(dir.PathOf(kInvoiceFileName), false);
      constexpr std::int64_t kBlock = 8192;
      std::vector<std::uint8_t> block;
      for (std::int64_t first = 1; first <= used; first += kBlock) {
        const std::int64_t n = std::min(kBlock, used - first + 1);
        block.resize(static_cast<std::size_t>(n) * InvoiceRecord::kLength);
        file.ReadAt(static_cast<std::uint64_t>(first - 1) * InvoiceRecord::kLength, block);
        for (std::int64_t k = 0; k < n; ++k) {
          InvoiceRecord r;
          std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(k * InvoiceRecord::kLength),
                      InvoiceRecord::kLength, r.bytes.begin());
          r.SetStatus(0);
          r.SetInvoiceNumber(static_cast<std::int32_t>(first + k));
          r.SetCustomerName("CASH CUSTOMER");
          std::copy(r.bytes.begin(), r.bytes.end(),
                    block.begin() + static_cast<std::ptrdiff_t>(k * InvoiceRecord::kLength));
        }
        file.WriteAt(static_cast<std::uint64_t>(first - 1) * InvoiceRecord::kLength, block);
      }
      file.Sync();
    }
    dir.ReplaceWhole(kInvoiceCounterFile, " " + std::to_string(used) + "\r\n");
    first_free = used + 1;
    RecordFile invoices = Invoices();
    free_record = invoices.Get<InvoiceRecord>(first_free);
    before.emplace(dir, Names());
    Close();
    after.emplace(dir, Names());
    stored_record = Invoices().Get<InvoiceRecord>(first_free);
    Restore();
  }
  static Capacities Caps(const Scale& s) {
    Capacities caps;
    caps.InvoiceSlots = s.invoices;
    return caps;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const std::string& n : AllFileNames(shop.inst().dir))
      if (n != kInvoiceFileName) names.push_back(n);
    return names;
  }
  RecordFile Invoices() const {
    return shop.inst().dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
  }
  void Restore() const {
    before->Restore();
    RecordFile invoices = Invoices();
    if (invoices.Get<InvoiceRecord>(first_free) != free_record) {
      invoices.Put(first_free, free_record);
      invoices.Sync();
    }
  }
  void Close() const {
    ScriptBackend backend;
    Console con(backend);
    StockStore store(shop.inst());
    RecordFile invoices = Invoices();
    Sale sale;
    sale.customer.first_name = "CASH CUSTOMER";
    for (std::int64_t slot : items) {
      SaleLine l;
      l.item_slot = slot;
      l.quantity = 4;
      l.unit_price = 2.5f;
      l.line_total = 10;
      sale.lines.push_back(l);
    }
    sale.invoice_number = static_cast<float>(first_free);
    CountTotals(sale);
    DayTotals day{0, 0, 0};
    CloseSale(shop.inst(), store, invoices, sale, "12-21-2026", day);
  }
};

void SaleCloseOurs(benchmark::State& state, const Scale& s) {
  SaleCase& c = CaseOf<SaleCase>(s);
  for (auto _ : state) {
    state.PauseTiming();
    c.Restore();
    state.ResumeTiming();
    c.Close();
  }
  if (c.Invoices().Get<InvoiceRecord>(c.first_free) != c.stored_record)
    state.SkipWithError("the close stored its invoice elsewhere");
  for (const std::string& name : c.Names())
    if (FileBytes(c.shop.inst().dir, name) != c.after->Bytes(name)) {
      state.SkipWithError(("the close left " + name + " other than before").c_str());
      break;
    }
  c.Restore();
}

// The close's writes by hand: each changed file written whole where its size changed (the
// counter's settings file), else its changed bytes in place, each file flushed once; the
// invoice record written and INVOICE.DAT flushed.
void SaleCloseByHand(benchmark::State& state, const Scale& s) {
  SaleCase& c = CaseOf<SaleCase>(s);
  const DataDir& dir = c.shop.inst().dir;
  std::vector<std::string> changed;
  for (const std::string& name : c.Names())
    if (c.before->Bytes(name) != c.after->Bytes(name)) changed.push_back(name);
  for (auto _ : state) {
    state.PauseTiming();
    c.Restore();
    state.ResumeTiming();
    for (const std::string& name : changed) {
      const std::string& old_bytes = c.before->Bytes(name);
      const std::string& bytes = c.after->Bytes(name);
      if (old_bytes.size() != bytes.size()) {
        dir.ReplaceWhole(name, bytes);
        continue;
      }
      FileStorage file(dir.PathOf(name), false);
      std::size_t i = 0;
      while (i < bytes.size()) {
        if (old_bytes[i] == bytes[i]) {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < bytes.size() && (old_bytes[j] != bytes[j] || j - i < 32)) ++j;
        file.WriteAt(i, ConstBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i, j - i));
        i = j;
      }
      file.Sync();
    }
    FileStorage invoices(dir.PathOf(kInvoiceFileName), false);
    invoices.WriteAt(static_cast<std::uint64_t>(c.first_free - 1) * InvoiceRecord::kLength,
                     c.stored_record.bytes);
    invoices.Sync();
  }
  c.Restore();
}

// Entering the point of sale up to its first question.
void EnterPointOfSale(benchmark::State& state, const Scale& s) {
  SaleCase& c = CaseOf<SaleCase>(s);
  for (auto _ : state) {
    state.PauseTiming();
    ScriptBackend backend;
    Console con(backend);
    state.ResumeTiming();
    float tax_rate = 0;
    try {
      SaleVisit(con, c.shop.inst(), tax_rate);
      state.SkipWithError("the point of sale returned without waiting for a key");
      break;
    } catch (const ScriptExhausted&) {
    }
  }
}

// ---- SQLite: a customers table with the six indexes ours keeps (name, city, state, zip,
// telephone, record number), as full as ours, in WAL mode with synchronous=FULL.

class Sqlite {
 public:
  explicit Sqlite(const Scale& s) : folder_(std::string("bench-sqlite-") + s.name) {
    const std::string path = (folder_.path() / "shop.db").string();
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec(
        "CREATE TABLE customer (slot INTEGER NOT NULL, last TEXT, first TEXT, street TEXT, "
        "city TEXT, state TEXT, zip TEXT, phone REAL)");
    Exec("CREATE INDEX by_name ON customer(last, first)");
    Exec("CREATE INDEX by_city ON customer(city)");
    Exec("CREATE INDEX by_state ON customer(state)");
    Exec("CREATE INDEX by_zip ON customer(zip)");
    Exec("CREATE INDEX by_phone ON customer(phone)");
    Exec("CREATE UNIQUE INDEX by_slot ON customer(slot)");
    insert_ = Prepare(
        "INSERT INTO customer (slot, last, first, street, city, state, zip, phone) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    find_ = Prepare(
        "SELECT slot, last, first, street, city, state, zip FROM customer "
        "WHERE phone = ?");
    remove_ = Prepare("DELETE FROM customer WHERE slot = ?");
    std::mt19937 rng(12);
    Exec("BEGIN");
    for (int n = 1; n <= s.customer_prime - 2; ++n) {
      const CustomerRecord r = RandomCustomer(rng, RandomPhone(rng));
      Insert(n, r);
      if (phones_.size() < 500) phones_.push_back(r.Phone());
    }
    Exec("COMMIT");
    for (int i = 0; i < 500; ++i) absent_.push_back(RandomPhone(rng));
    // As ours, each add on a customer of its own, in the slots past the file's.
    while (extras_.size() < kAddTurns * CustomerCase::kEach + 1)
      extras_.push_back(RandomCustomer(rng, RandomPhone(rng)));
    first_slot_ = s.customer_prime;
  }
  ~Sqlite() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(find_);
    sqlite3_finalize(remove_);
    sqlite3_close(db_);
  }
  // The next customer in one transaction, durable at its commit; Undo deletes it again (the
  // customers are taken in turn, round again after the last).
  void Add() {
    Exec("BEGIN");
    Insert(Slot(), extras_[next_]);
    Exec("COMMIT");
  }
  void Undo() {
    sqlite3_bind_int64(remove_, 1, Slot());
    Step(remove_);
    next_ = (next_ + 1) % extras_.size();
  }
  bool Find(double phone) {
    sqlite3_bind_double(find_, 1, phone);
    const bool row = sqlite3_step(find_) == SQLITE_ROW;
    if (row) benchmark::DoNotOptimize(sqlite3_column_text(find_, 1));
    sqlite3_reset(find_);
    return row;
  }
  const std::vector<double>& phones() const { return phones_; }
  const std::vector<double>& absent() const { return absent_; }
  bool added = false;  // an add was made (the untimed one before the measured ones)

 private:
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + message);
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    return st;
  }
  void Step(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    sqlite3_reset(st);
  }
  void Insert(std::int64_t slot, const CustomerRecord& r) {
    const std::array<std::string, 6> texts{TrimRight(r.LastName()), TrimRight(r.FirstName()),
                                           TrimRight(r.Street()),   TrimRight(r.City()),
                                           TrimRight(r.State()),    TrimRight(r.ZipCode())};
    sqlite3_bind_int64(insert_, 1, slot);
    for (int i = 0; i < 6; ++i)
      sqlite3_bind_text(insert_, i + 2, texts[static_cast<std::size_t>(i)].c_str(), -1,
                        SQLITE_TRANSIENT);
    sqlite3_bind_double(insert_, 8, r.Phone());
    Step(insert_);
  }

  std::int64_t Slot() const { return first_slot_ + static_cast<std::int64_t>(next_); }

  TempFolder folder_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  std::vector<CustomerRecord> extras_;
  std::size_t next_ = 0;
  std::vector<double> phones_, absent_;
  std::int64_t first_slot_ = 0;
};

void SqliteAdd(benchmark::State& state, const Scale& s) {
  Sqlite& db = CaseOf<Sqlite>(s);
  if (!db.added) {
    // One untimed first, as the till's session beside it (CustomerAddInSession).
    db.Add();
    db.Undo();
    db.added = true;
  }
  for (auto _ : state) {
    db.Add();
    state.PauseTiming();
    db.Undo();
    state.ResumeTiming();
  }
}

void SqliteLookup(benchmark::State& state, const Scale& s, bool found) {
  Sqlite& db = CaseOf<Sqlite>(s);
  const std::vector<double>& keys = found ? db.phones() : db.absent();
  std::size_t i = 0;
  for (auto _ : state)
    if (db.Find(keys[i++ % keys.size()]) != found) {
      state.SkipWithError("a lookup gave the wrong answer");
      break;
    }
}

}  // namespace

void RegisterScaleRows() {
  using benchmark::kMicrosecond;
  using benchmark::kMillisecond;
  auto median = [](benchmark::internal::Benchmark* b, benchmark::TimeUnit unit) {
    b->Unit(unit)->Repetitions(5)->ReportAggregatesOnly(true);
  };
  auto writes = [&median](benchmark::internal::Benchmark* b, benchmark::TimeUnit unit) {
    median(b->Iterations(60), unit);
  };
  struct Op {
    const char* name;
    const char* operation;
    std::function<void(benchmark::State&, const Scale&)> body;
    bool writing;
    benchmark::TimeUnit unit;
    double target;  // seconds
    // Whether the operation touches a bounded number of records whatever the file's size: its
    // 4x and largest figures must stay within 2x of 1x. The others (a delete or a change of
    // indexed values closing the gap in a packed index, a first page that sorts an unsorted
    // index, the first add of a session reading the indexes whole) show their growth beside 1x.
    bool bounded = true;
  };
  static const Op ops[] = {
      {"enter-pos", "enter the point of sale, INVOICE.DAT 99 % full", EnterPointOfSale, false,
       kMicrosecond, 2e-3},
      {"close-sale", "close a 5-line sale, INVOICE.DAT 99 % full", SaleCloseOurs, true,
       kMicrosecond, 0},
      {"cust-add", "add a customer, indexes one short of full", CustomerAdd, true, kMicrosecond,
       1e-3},
      {"cust-first-add", "the first customer add of a session (its images read)", CustomerFirstAdd,
       true, kMicrosecond, 1e-3, false},
      {"cust-change", "change a customer's city, state and zip", CustomerChange, true, kMicrosecond,
       1e-3, false},
      {"cust-delete", "delete a customer heading a chain", CustomerDelete, true, kMicrosecond, 1e-3,
       false},
      {"cust-found", "customer lookup by telephone, found",
       [](benchmark::State& st, const Scale& s) { CustomerLookup(st, s, true); }, false,
       kMicrosecond, 20e-6},
      {"cust-absent", "customer lookup by telephone, absent",
       [](benchmark::State& st, const Scale& s) { CustomerLookup(st, s, false); }, false,
       kMicrosecond, 20e-6},
      {"cust-list", "first page of the customer list by name, unsorted", CustomerFirstPage, false,
       kMillisecond, 5e-3, false},
      {"cust-list-end", "end of a customer list of 2 (NO MORE RECORDS)", CustomerListEnd, false,
       kMicrosecond, 5e-3},
      {"item-add", "add a stock item, 90 % full", StockAdd, true, kMicrosecond, 1e-3},
      {"item-change", "change a stock item", StockChange, true, kMicrosecond, 1e-3},
      {"item-delete", "delete a stock item", StockDelete, true, kMicrosecond, 1e-3},
      {"item-found", "stock lookup, found",
       [](benchmark::State& st, const Scale& s) { StockLookup(st, s, true); }, false, kMicrosecond,
       20e-6},
      {"item-absent", "stock lookup, absent",
       [](benchmark::State& st, const Scale& s) { StockLookup(st, s, false); }, false, kMicrosecond,
       20e-6},
      {"item-list", "first page of the stock list by stock number, unsorted", StockFirstPage, false,
       kMillisecond, 5e-3, false},
  };
  for (const Op& op : ops) {
    for (const Scale& s : kScales) {
      const std::string name = std::string("scale/") + op.name + "/" + s.name;
      auto* b = Measure(name, [&op, &s](benchmark::State& state) { op.body(state, s); });
      if (op.writing)
        writes(b, op.unit);
      else
        median(b, op.unit);
    }
    if (std::string(op.name) == "close-sale") {
      for (const Scale& s : kScales) {
        const std::string ref = std::string("scale/close-sale-by-hand/") + s.name;
        writes(Measure(ref, [&s](benchmark::State& state) { SaleCloseByHand(state, s); }),
               kMicrosecond);
        AddRow(std::string(op.operation) + ", " + s.name, std::string("scale/close-sale/") + s.name,
               ref, "its writes by hand, one flush per file", WithinTimes(2));
      }
      continue;
    }
    const std::string at1x = std::string("scale/") + op.name + "/1x";
    AddRow(std::string(op.operation) + ", 1x", at1x, at1x, "itself", AtMost(op.target));
    for (const Scale& s : {kScales[1], kScales[2]})
      AddRow(std::string(op.operation) + ", " + s.name,
             std::string("scale/") + op.name + "/" + s.name, at1x, "the same at 1x",
             op.bounded ? WithinTimes(2) : Target{});
    AddRow(std::string(op.operation) + ", max", std::string("scale/") + op.name + "/max", at1x,
           "the same at 1x", AtMost(op.target));
  }

  // Where the first add's journal is made: shown beside 1x, no target of its own.
  for (const Scale& s : kScales) {
    const std::string name = std::string("scale/till-start/") + s.name;
    writes(Measure(name, [&s](benchmark::State& state) { TakeFolder(state, s); }), kMicrosecond);
    AddRow(std::string("a till's start: the folder taken, its journal made, ") + s.name, name,
           "scale/till-start/1x", s.name == std::string("1x") ? "itself" : "the same at 1x",
           Target{});
  }

  for (const Scale* at : {&kScales[0], &kScales[2]}) {
    const Scale& s = *at;
    // The two adds wait for the disk's flush, which takes longer at some moments than at others:
    // they are measured in turns, 60 adds a turn, each a customer of its own, through a till
    // and a database that stay open across the turns; each is the median of its turns.
    const std::string ours = std::string("scale/cust-add-in-turns/") + s.name;
    const std::string add = std::string("sqlite/add/") + s.name;
    MeasureInTurns(
        ours, [&s](benchmark::State& state) { CustomerAddInSession(state, s); }, add,
        [&s](benchmark::State& state) { SqliteAdd(state, s); }, static_cast<int>(kAddTurns),
        [](benchmark::internal::Benchmark* b) { b->Unit(kMicrosecond)->Iterations(60); });
    AddRow(std::string("add a customer, ") + s.name + ", beside SQLite (in turns)", ours, add,
           "SQLite: one row + 6 index entries, WAL, synchronous=FULL", WithinTimes(1.0));
    for (bool found : {true, false}) {
      const std::string what = found ? "found" : "absent";
      const std::string lookup = std::string("sqlite/") + what + "/" + s.name;
      median(
          Measure(lookup, [&s, found](benchmark::State& state) { SqliteLookup(state, s, found); }),
          kMicrosecond);
      AddRow("customer lookup by telephone, " + what + ", " + s.name + ", beside SQLite",
             std::string("scale/cust-") + what + "/" + s.name, lookup,
             "SQLite: SELECT by indexed key", WithinTimes(1.0));
    }
  }
}

}  // namespace shelfward::bench
