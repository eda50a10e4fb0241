// The customer side at capacity: one record read, adding, changing and deleting one customer
// with its index entries, lookups by key at 90 % fill, and the first page of every customer list.
#include <filesystem>
#include <optional>

#include "bench/index_sorts.h"
#include "bench/shop.h"
#include "bench/table.h"
#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_list.h"
#include "customers/customer_store.h"
#include "values/errors.h"

namespace shelfward::bench {
namespace {

// 2001 customers: every index one entry short of full, the entries in the order the customers
// were entered (unsorted), CUSTOMER.DAT two thirds full.
struct FullCase {
  Shop shop{"bench-full"};
  std::optional<Snapshot> files;
  CustomerRecord extra;  // a customer not yet stored

  FullCase() {
    std::mt19937 rng(12);
    shop.AddRandomCustomers(rng, shop.inst().caps.CustomerPrimeSlots - 2, 0);
    files.emplace(shop.inst().dir, CustomerFileNames());
    extra = RandomCustomer(rng, RandomPhone(rng));
  }
  const Installation& inst() const { return shop.inst(); }
  RecordFile Customers() const {
    return inst().dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  }
  // A stored customer whose index entries sit in the middle of the indexes and whose record
  // heads a chain with a successor (so a delete moves that successor and its entries).
  const StoredCustomer& Middle() const {
    RecordFile file = Customers();
    const auto& all = shop.customers();
    for (std::size_t i = all.size() / 2; i < all.size(); ++i) {
      CustomerRecord r = file.Get<CustomerRecord>(all[i].slot);
      if (r.NextFlag() == CustomerRecord::kUsed && r.PrevFlag() == CustomerRecord::kFree)
        return all[i];
    }
    return all[all.size() / 2];
  }
};

FullCase& Full() {
  static FullCase c;
  return c;
}

// CUSTOMER.DAT 90 % full: 1802 customers by telephone (90 % of the telephone slots) and 901
// kept by name (90 % of the name slots), with keys that are stored and keys that are not.
struct FillCase {
  Shop shop{"bench-fill"};
  using Key = CustomerKey;
  std::vector<Key> phones_found, phones_absent, names_found, names_absent;

  FillCase() {
    std::mt19937 rng(90);
    const Capacities& caps = shop.inst().caps;
    const int by_phone = (caps.CustomerPrimeSlots - 1) * 9 / 10;
    const int by_name = caps.CustomerSlots() * 9 / 10 - by_phone;
    shop.AddRandomCustomers(rng, by_phone, by_name);
    for (const StoredCustomer& c : shop.customers()) {
      if (c.record.Phone() != 0 && phones_found.size() < 500) {
        phones_found.push_back(
            {c.record.Phone(), "", "", CustomerHomeSlot(caps, c.record.Phone())});
      } else if (c.record.Phone() == 0 && names_found.size() < 500) {
        std::string last = c.record.LastName();
        const int home = CustomerHomeSlot(caps, last);
        names_found.push_back({0, Trim(c.record.FirstName()), last, home});
      }
    }
    for (int i = 0; i < 500; ++i) {
      const double phone = RandomPhone(rng);
      phones_absent.push_back({phone, "", "", CustomerHomeSlot(caps, phone)});
      std::string last = RandomLetters(rng, 9);
      const int home = CustomerHomeSlot(caps, last);
      names_absent.push_back({0, "Q", last, home});
    }
  }
};

FillCase& Fill() {
  static FillCase c;
  return c;
}

// Each iteration of a measurement on the full shop starts from its files as they were, with a
// customer store opened on them (the dialogues keep one open) and a fresh console (a release's
// notice pauses a virtual second each time).
template <class Op>
void OnFullShop(benchmark::State& state, Op op) {
  FullCase& c = Full();
  for (auto _ : state) {
    state.PauseTiming();
    c.files->Restore();
    ScriptBackend backend;
    Console con(backend);
    CustomerStore store(c.inst());
    state.ResumeTiming();
    op(store);
  }
  c.files->Restore();
}

// The floor of an operation on the indexes: each of the six opened and read whole once.
void ReadIndexesWhole(benchmark::State& state) {
  const FullCase& c = Full();
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    for (const CustomerIndexInfo& info : kCustomerIndexes) {
      RecordFile index = OpenCustomerIndex(c.inst().dir, info.kind);
      bytes.resize(static_cast<std::size_t>(index.Count()) * info.record_length);
      index.ReadRange(1, bytes);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The floor of an all-or-nothing operation that writes `records` records of CUSTOMER.DAT and two
// of each index, done by hand: the six indexes read whole, a journal of their old bytes written
// with one flush (and the folder flushed so it is found after a crash), the records written,
// each of the seven files flushed once, the journal removed and the folder flushed again.
void DurableFloor(benchmark::State& state, int records) {
  FullCase& c = Full();
  const DataDir& dir = c.inst().dir;
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    state.PauseTiming();
    c.files->Restore();
    state.ResumeTiming();
    RecordFile customers = c.Customers();
    std::vector<RecordFile> indexes;
    std::vector<std::uint8_t> journal(16, 'J');
    for (const CustomerIndexInfo& info : kCustomerIndexes) {
      indexes.push_back(OpenCustomerIndex(dir, info.kind));
      bytes.resize(static_cast<std::size_t>(indexes.back().Count()) * info.record_length);
      indexes.back().ReadRange(1, bytes);
      journal.insert(journal.end(), bytes.begin(), bytes.begin() + 2 * info.record_length);
    }
    CustomerRecord record = customers.Get<CustomerRecord>(1);
    for (int r = 0; r < records; ++r)
      journal.insert(journal.end(), record.bytes.begin(), record.bytes.end());
    {
      FileStorage j(dir.PathOf("FLOOR.JNL"), true);
      j.WriteAt(0, journal);
      j.Sync();
      dir.files().SyncFolder(dir.root());
      for (int r = 0; r < records; ++r) customers.Put(1, record);
      for (RecordFile& index : indexes) {
        std::vector<std::uint8_t> e(index.RecordLength());
        index.Read(1, e);
        index.Write(1, e);
        index.Read(2, e);
        index.Write(2, e);
      }
      customers.Sync();
      for (RecordFile& index : indexes) index.Sync();
    }
    std::filesystem::remove(dir.PathOf("FLOOR.JNL"));
    dir.files().SyncFolder(dir.root());
  }
}

// One pread of one CUSTOMER.DAT record at a slot of a walk over the file.
void OnePread(benchmark::State& state) {
  const FillCase& c = Fill();
  FileStorage file(c.shop.inst().dir.PathOf(kCustomerFileName), false);
  std::array<std::uint8_t, CustomerRecord::kLength> record;
  const std::uint64_t slots = static_cast<std::uint64_t>(c.shop.inst().caps.CustomerSlots());
  std::uint64_t slot = 0;
  for (auto _ : state) {
    slot = (slot + 997) % slots;
    file.ReadAt(slot * CustomerRecord::kLength, record);
    benchmark::DoNotOptimize(record.data());
  }
}

void RecordRead(benchmark::State& state) {
  const FillCase& c = Fill();
  RecordFile file = c.shop.inst().dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  std::array<std::uint8_t, CustomerRecord::kLength> record;
  const std::int64_t slots = c.shop.inst().caps.CustomerSlots();
  std::int64_t slot = 0;
  for (auto _ : state) {
    slot = (slot + 997) % slots;
    file.Read(slot + 1, record);
    benchmark::DoNotOptimize(record.data());
  }
}

void Lookups(benchmark::State& state, const std::vector<CustomerKey>& keys, SeekResult expected) {
  TimeCustomerLookups(state, Fill().shop.inst(), keys, expected);
}

// The list dialogue up to its first page: the print menu (complete records, on the screen), no
// bounds, the index sorted first (it holds the customers in the order they were entered).
void FirstPage(benchmark::State& state, CustomerListKind type) {
  FullCase& c = Full();
  const int bounds =
      type == CustomerListKind::ByState || type == CustomerListKind::ByZipCode ? 6 : 8;
  std::string keys = "1{ENTER}";
  for (int b = 0; b < bounds; ++b) keys += "{ENTER}";
  for (auto _ : state) {
    state.PauseTiming();
    c.files->Restore();
    ScriptBackend backend(keys);
    Console con(backend);
    state.ResumeTiming();
    try {
      CustomerList(con, c.inst(), type);
      state.SkipWithError("the list ended before its first page was full");
      break;
    } catch (const ScriptExhausted&) {
      // Waiting for a key below the first page.
    }
  }
  c.files->Restore();
}

// The floor of a first page: the index sorted in bulk, then the page's three records read.
void FirstPageFloor(benchmark::State& state, CustomerIndexKind kind) {
  FullCase& c = Full();
  for (auto _ : state) {
    state.PauseTiming();
    c.files->Restore();
    state.ResumeTiming();
    RecordFile index = OpenCustomerIndex(c.inst().dir, kind);
    BulkFloor(index, kind);
    RecordFile customers = c.Customers();
    for (std::int64_t n = 2; n <= 4; ++n)
      benchmark::DoNotOptimize(customers.Get<CustomerRecord>(IndexEntrySlot(index, n)));
  }
  c.files->Restore();
}

}  // namespace

void RegisterCustomerRows() {
  auto median = [](benchmark::internal::Benchmark* b, benchmark::TimeUnit unit) {
    b->Unit(unit)->Repetitions(5)->ReportAggregatesOnly(true);
  };
  using benchmark::kMicrosecond;
  // The writing rows restore the shop between iterations (untimed, but far slower than the
  // operation): a fixed number of iterations keeps their run short.
  auto writes = [&median](benchmark::internal::Benchmark* b, benchmark::TimeUnit unit) {
    median(b->Iterations(300), unit);
  };
  median(Measure("record/ours", RecordRead), kMicrosecond);
  median(Measure("record/pread", OnePread), kMicrosecond);
  AddRow("RecordFile::Read of one customer record", "record/ours", "record/pread", "one pread",
         WithinTimes(1.5));

  median(Measure("indexes/whole", ReadIndexesWhole), kMicrosecond);
  writes(Measure("add/ours",
                 [](benchmark::State& state) {
                   const CustomerRecord& extra = Full().extra;
                   const CustomerKey key{extra.Phone(), "", "",
                                         CustomerHomeSlot(Full().inst().caps, extra.Phone())};
                   OnFullShop(state, [&](CustomerStore& store) {
                     std::int64_t slot = key.home;
                     if (store.Reserve(key, slot) != SeekResult::NoRecord ||
                         store.Add(slot, key, extra) != CustomerStore::Outcome::Done)
                       throw std::runtime_error("the new customer could not be added");
                   });
                 }),
         kMicrosecond);
  AddRow("add a customer, indexes at 2001 of 2002", "add/ours", "indexes/whole",
         "six indexes read whole", AtMost(1e-3));
  median(Measure("durable/1", [](benchmark::State& state) { DurableFloor(state, 1); }),
         kMicrosecond);
  median(Measure("durable/3", [](benchmark::State& state) { DurableFloor(state, 3); }),
         kMicrosecond);
  AddRow("add a customer, indexes at 2001 of 2002", "add/ours", "durable/3",
         "the same, one journal flush, 7 file flushes", WithinTimes(2));
  writes(Measure("change/ours",
                 [](benchmark::State& state) {
                   const StoredCustomer& m = Full().Middle();
                   CustomerRecord after = m.record;
                   after.SetCity("NEW CITY");
                   after.SetState("ZZ");
                   after.SetZipCode("99999");
                   const CustomerKey key{m.record.Phone(), "", "", m.record.HomeSlot()};
                   OnFullShop(state, [&](CustomerStore& store) {
                     store.Change(m.slot, key, m.record, after);
                   });
                 }),
         kMicrosecond);
  AddRow("change a customer's city, state and zip", "change/ours", "indexes/whole",
         "six indexes read whole", AtMost(1e-3));
  AddRow("change a customer's city, state and zip", "change/ours", "durable/1",
         "the same, one journal flush, 7 file flushes", WithinTimes(2));
  writes(Measure("delete/ours",
                 [](benchmark::State& state) {
                   const StoredCustomer& m = Full().Middle();
                   OnFullShop(state, [&](CustomerStore& store) { store.Delete(m.slot); });
                 }),
         kMicrosecond);
  AddRow("delete a chain head (its successor moves)", "delete/ours", "indexes/whole",
         "six indexes read whole", AtMost(1e-3));
  AddRow("delete a chain head (its successor moves)", "delete/ours", "durable/3",
         "the same, one journal flush, 7 file flushes", WithinTimes(2));

  struct LookupRow {
    const char* name;
    const char* operation;
    std::vector<FillCase::Key> FillCase::*keys;
    SeekResult expected;
  };
  static const LookupRow lookups[] = {
      {"lookup/phone-found", "lookup by telephone, found, 90 % fill", &FillCase::phones_found,
       SeekResult::RecordFound},
      {"lookup/phone-absent", "lookup by telephone, absent, 90 % fill", &FillCase::phones_absent,
       SeekResult::NoRecord},
      {"lookup/name-found", "lookup by name, found, 90 % fill", &FillCase::names_found,
       SeekResult::RecordFound},
      {"lookup/name-absent", "lookup by name, absent, 90 % fill", &FillCase::names_absent,
       SeekResult::NoRecord},
  };
  for (const LookupRow& l : lookups) {
    median(Measure(l.name,
                   [&l](benchmark::State& state) { Lookups(state, Fill().*l.keys, l.expected); }),
           kMicrosecond);
    AddRow(l.operation, l.name, "record/pread", "one pread", AtMost(20e-6));
  }

  struct ListRow {
    const char* type;
    CustomerListKind list;
    CustomerIndexKind kind;
  };
  static const ListRow lists[] = {
      {"NUMBER", CustomerListKind::ByNumber, CustomerIndexKind::Record},
      {"NAME", CustomerListKind::ByName, CustomerIndexKind::Name},
      {"TELEPHONE", CustomerListKind::ByTelephone, CustomerIndexKind::Phone},
      {"STATE", CustomerListKind::ByState, CustomerIndexKind::State},
      {"ZIPCODE", CustomerListKind::ByZipCode, CustomerIndexKind::Zip}};
  for (const ListRow& l : lists) {
    const std::string ours = std::string("list/") + l.type;
    const std::string floor = ours + "/floor";
    median(Measure(ours, [&l](benchmark::State& state) { FirstPage(state, l.list); }),
           benchmark::kMillisecond);
    median(Measure(floor, [&l](benchmark::State& state) { FirstPageFloor(state, l.kind); }),
           benchmark::kMillisecond);
    AddRow(std::string("first page of the customer list by ") + l.type + ", unsorted index", ours,
           floor, "bulk sort + 3 records", AtMost(5e-3));
  }
}

}  // namespace shelfward::bench
