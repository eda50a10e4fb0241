// The customer store's operations on a small customer file (CustomerPrimeSlots 6: 9 slots,
// telephone homes 1..5, name homes 6..8): what each writes, what follows a customer that moves,
// and that a disk failure at any write of an operation leaves every file as it was.
#include "customers/customer_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "customers/customer_entry.h"
#include "customers/customer_keys.h"
#include "customers/customer_test_files.h"
#include "store/folder_lock.h"
#include "store/operation.h"
#include "store/testing/fault_test_kit.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

using testing::NameKey;
using testing::PhoneKey;
CustomerRecord Data(std::string_view last, std::string_view first, std::string_view city) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetLastName(last);
  r.SetFirstName(first);
  r.SetCity(city);
  r.SetState("NY");
  return r;
}

class Store : public ::testing::Test {
 protected:
  Store() : files_(6) {}

  CustomerStore& store() { return *store_; }
  const Capacities& caps() const { return files_.inst.caps; }

  // Reserves and adds; returns the slot.
  std::int64_t Add(const CustomerKey& key, const CustomerRecord& data) {
    std::int64_t slot = key.home;
    EXPECT_EQ(store().Reserve(key, slot), SeekResult::NoRecord);
    EXPECT_EQ(store().Add(slot, key, data), CustomerStore::Outcome::Done);
    return slot;
  }
  std::int64_t Find(const CustomerKey& key) {
    std::int64_t slot = key.home;
    return store().Find(key, slot) == SeekResult::RecordFound ? slot : 0;
  }
  // The slots an index lists, in its order.
  std::vector<std::int32_t> Listed(CustomerIndexKind kind) const {
    RecordFile index = OpenCustomerIndex(files_.inst.dir, kind);
    std::vector<std::int32_t> slots;
    for (std::int64_t n = 2; n <= IndexCount(index); ++n) slots.push_back(IndexEntrySlot(index, n));
    return slots;
  }
  std::vector<Bytes8> AllBytes() const {
    std::vector<Bytes8> all;
    for (std::string_view name : FileNames()) {
      std::ifstream in(files_.inst.dir.PathOf(name), std::ios::binary);
      all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  // Every file of the data folder, by name, with its bytes (the journal included).
  std::map<std::string, Bytes8> FolderBytes() const {
    std::map<std::string, Bytes8> all;
    for (const auto& entry : std::filesystem::directory_iterator(files_.inst.dir.root())) {
      std::ifstream in(entry.path(), std::ios::binary);
      all[entry.path().filename().string()] =
          Bytes8(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  static std::vector<std::string_view> FileNames() {
    std::vector<std::string_view> names{kCustomerFileName};
    for (const CustomerIndexInfo& info : kCustomerIndexes) names.push_back(info.file_name);
    return names;
  }

  testing::CustomerFiles files_;
  ScriptBackend backend_;
  Console con_{backend_};
  // The notice as the dialogue shows it, here at once.
  CustomerReleased working_ = [this] { ShowComputerIsWorking(con_); };
  std::unique_ptr<CustomerStore> store_ = std::make_unique<CustomerStore>(files_.inst, working_);
};

TEST_F(Store, AddWritesTheRecordWithItsKeyAndAnEntryInEveryIndex) {
  const CustomerKey key = PhoneKey(caps(), 2125551234);
  const std::int64_t slot = Add(key, Data("SMITH", "JOHN", "ALBANY"));
  const CustomerRecord r = store().Read(slot);
  EXPECT_EQ(r.Status(), CustomerRecord::kUsed);
  EXPECT_EQ(r.Phone(), 2125551234);
  EXPECT_EQ(r.HomeSlot(), key.home);
  EXPECT_EQ(TrimRight(r.City()), "ALBANY");
  for (const CustomerIndexInfo& info : kCustomerIndexes)
    EXPECT_EQ(Listed(info.kind), std::vector<std::int32_t>{static_cast<std::int32_t>(slot)})
        << info.file_name;
}

TEST_F(Store, AnAbsentLookupWritesNothingAndTheAddAfterItTakesTheSlotTheProbeGives) {
  // Four customers and room in the indexes for one more: homes 1, 3, 4 and 5.
  for (double phone : {6001, 6003, 6004, 6005})
    Add(PhoneKey(caps(), phone), Data("SMITH", "JOHN", "ALBANY"));
  const CustomerKey absent = PhoneKey(caps(), 6009);
  ASSERT_EQ(absent.home, 3);
  // Where an add goes, as the seek in search mode reports it: past the tail at 3 and the
  // used 4 and 5.
  std::int64_t probed = absent.home;
  {
    RecordFile customers = files_.Customers();
    ASSERT_EQ(SeekCustomerSlot(customers, caps(), "", "", absent.phone, probed, SeekMode::Other),
              SeekResult::NoRecord);
  }
  ASSERT_EQ(probed, 6);

  for (const CustomerKey& key : {absent, PhoneKey(caps(), 6002), NameKey(caps(), "LEE", "ANN")}) {
    const auto before = FolderBytes();
    std::int64_t slot = key.home;
    EXPECT_EQ(store().Find(key, slot), SeekResult::NoRecord);
    EXPECT_EQ(FolderBytes(), before) << "a lookup wrote to the folder";
  }
  std::int64_t slot = absent.home;
  EXPECT_EQ(store().Find(absent, slot), SeekResult::NoRecord);
  EXPECT_EQ(slot, 3);  // where the walk of the chain ended: its tail
  EXPECT_EQ(Add(absent, Data("LEE", "ANN", "TROY")), probed);
  EXPECT_EQ(Find(absent), probed);
}

TEST_F(Store, DeletingAChainHeadMovesItsSuccessorAndItsEntriesFollow) {
  const CustomerKey first = PhoneKey(caps(), 2125551234);
  const CustomerKey second = PhoneKey(caps(), 2125551234 + 6);  // the same home slot
  ASSERT_EQ(first.home, second.home);
  const std::int64_t head = Add(first, Data("SMITH", "JOHN", "ALBANY"));
  const std::int64_t behind = Add(second, Data("LEE", "ANN", "TROY"));
  ASSERT_NE(head, behind);

  store().Delete(head);
  EXPECT_EQ(Find(first), 0);
  EXPECT_EQ(Find(second), head);  // moved into the head slot
  EXPECT_TRUE(store().Read(behind).IsFree());
  for (const CustomerIndexInfo& info : kCustomerIndexes)
    EXPECT_EQ(Listed(info.kind), std::vector<std::int32_t>{static_cast<std::int32_t>(head)})
        << info.file_name;
  EXPECT_EQ(backend_.LastPresented().Text(12, 30, 19), "COMPUTER IS WORKING");
}

TEST_F(Store, ANameChangeMovesTheCustomerToTheChainOfItsNewName) {
  const CustomerKey old_key = NameKey(caps(), "ABC", "JOHN");
  const std::int64_t slot = Add(old_key, Data("ABC", "JOHN", "TROY"));
  const CustomerRecord before = store().Read(slot);
  CustomerRecord after = before;
  after.SetLastName("XYZ");

  EXPECT_EQ(store().Change(slot, old_key, before, after), CustomerStore::Outcome::Done);
  EXPECT_EQ(Find(old_key), 0);
  const std::int64_t moved = Find(NameKey(caps(), "XYZ", "JOHN"));
  ASSERT_NE(moved, 0);
  EXPECT_EQ(TrimRight(store().Read(moved).City()), "TROY");
  EXPECT_EQ(Listed(CustomerIndexKind::Name),
            std::vector<std::int32_t>{static_cast<std::int32_t>(moved)});
  EXPECT_EQ(Listed(CustomerIndexKind::Record),
            std::vector<std::int32_t>{static_cast<std::int32_t>(moved)});
}

TEST_F(Store, ANameChangeToAStoredNameChangesNothing) {
  const CustomerKey abc = NameKey(caps(), "ABC", "JOHN");
  const std::int64_t slot = Add(abc, Data("ABC", "JOHN", "TROY"));
  Add(NameKey(caps(), "XYZ", "JOHN"), Data("XYZ", "JOHN", "ROME"));
  const std::vector<Bytes8> files = AllBytes();
  const CustomerRecord before = store().Read(slot);
  CustomerRecord after = before;
  after.SetLastName("XYZ");
  EXPECT_EQ(store().Change(slot, abc, before, after), CustomerStore::Outcome::NameAlreadyStored);
  EXPECT_EQ(AllBytes(), files);
}

// --- All or nothing

TEST_F(Store, EveryOperationLeavesTheFilesBeforeOrAfterItWhateverFailsOnTheWay) {
  // A chain of two telephone customers and one kept by name.
  const CustomerKey first = PhoneKey(caps(), 2125551234);
  const CustomerKey second = PhoneKey(caps(), 2125551234 + 6);
  const CustomerKey name = NameKey(caps(), "ABC", "JOHN");
  const std::int64_t head = Add(first, Data("SMITH", "JOHN", "ALBANY"));
  Add(second, Data("LEE", "ANN", "TROY"));
  const std::int64_t by_name = Add(name, Data("ABC", "JOHN", "TROY"));
  store_.reset();

  struct Op {
    const char* what;
    std::function<void(CustomerStore&, const DataDir&)> run;
  } ops[] = {
      {"add behind the chain",
       [&](CustomerStore& s, const DataDir& dir) {
         // The reservation and the write as one operation: the inner scopes join this one.
         OperationScope both(dir, {});
         const CustomerKey key = PhoneKey(caps(), 2125551234 + 12);
         std::int64_t slot = key.home;
         s.Reserve(key, slot);
         s.Add(slot, key, Data("KING", "BOB", "UTICA"));
         both.Commit();
       }},
      {"change",
       [&](CustomerStore& s, const DataDir&) {
         CustomerRecord after = s.Read(head);
         after.SetCity("BUFFALO");
         s.Change(head, first, s.Read(head), after);
       }},
      {"rename",
       [&](CustomerStore& s, const DataDir&) {
         CustomerRecord after = s.Read(by_name);
         after.SetLastName("XYZ");
         s.Rename(by_name, s.Read(by_name), after);
       }},
      {"delete the head", [&](CustomerStore& s, const DataDir&) { s.Delete(head); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    const FaultReport report = RunFaultTests(files_.inst, [&](const Installation& inst) {
      ScriptBackend backend;
      Console con(backend);
      CustomerStore store(inst);
      op.run(store, inst.dir);
    });
    EXPECT_GT(report.changes, 1);
  }
}

// An index missing or cut short (an empty file) is found when the store opens, before the add
// shows its form or writes a byte: no customer is half added.
TEST_F(Store, AMissingOrEmptyIndexStopsTheStoreBeforeAnythingIsWritten) {
  Add(PhoneKey(caps(), 2125551234), Data("SMITH", "JOHN", "ALBANY"));
  store_.reset();
  const auto path = files_.inst.dir.PathOf("CUSTZIP.INX");
  std::filesystem::rename(path, path.string() + ".away");
  const auto before = AllBytes();
  EXPECT_THROW(CustomerStore(files_.inst), FileNotFound);
  std::ofstream(path, std::ios::binary | std::ios::trunc).flush();  // 0 bytes
  EXPECT_THROW(CustomerStore(files_.inst), DamagedFile);
  auto now = AllBytes();
  now[4] = before[4];  // CUSTZIP.INX itself: missing before, empty now
  EXPECT_EQ(now, before);
}

// Every customer in use has exactly one entry among entries 2..count of each index, and the
// count is the last entry in use.
void ExpectEveryCustomerListedOnce(const testing::CustomerFiles& files, CustomerStore& store) {
  for (const CustomerIndexInfo& info : kCustomerIndexes) {
    SCOPED_TRACE(info.file_name);
    RecordFile index = OpenCustomerIndex(files.inst.dir, info.kind);
    std::vector<std::int32_t> listed;
    std::int64_t last = 1;
    for (std::int64_t n = 2; n <= index.Count(); ++n) {
      if (!IndexEntryUsed(index, n)) continue;
      last = n;
      if (n <= IndexCount(index)) listed.push_back(IndexEntrySlot(index, n));
    }
    EXPECT_EQ(IndexCount(index), last);
    std::vector<std::int32_t> in_use;
    for (std::int64_t slot = 1; slot <= store.Slots(); ++slot)
      if (!store.Read(slot).IsFree()) in_use.push_back(static_cast<std::int32_t>(slot));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, in_use);
  }
}

// An interrupted removal can leave an index's count one above its last entry. A sort then an add
// used to put the new entry in the gap the sort moved to the front and cut the count there: the
// customers after it were never listed again.
TEST_F(Store, AnIndexCountAboveItsLastEntryDropsNoCustomerAfterASortAndAnAdd) {
  Add(NameKey(caps(), "SMITH", "JOHN"), Data("SMITH", "JOHN", "ALBANY"));
  Add(NameKey(caps(), "ABC", "ANN"), Data("ABC", "ANN", "TROY"));
  Add(PhoneKey(caps(), 2125551234), Data("LEE", "BOB", "UTICA"));
  store_.reset();
  for (const CustomerIndexInfo& info : kCustomerIndexes) {
    RecordFile index = OpenCustomerIndex(files_.inst.dir, info.kind);
    Bytes8 header(index.RecordLength());
    index.Read(1, header);
    PutInt32(header, info.SlotOffset(), static_cast<std::int32_t>(IndexCount(index) + 1));
    index.Write(1, header);
  }
  store_ = std::make_unique<CustomerStore>(files_.inst, working_);
  for (const CustomerIndexInfo& info : kCustomerIndexes) store().SortForListing(info.kind);
  Add(PhoneKey(caps(), 2125550000), Data("KING", "AL", "ROME"));
  ExpectEveryCustomerListedOnce(files_, store());
}

// An entry naming a slot that holds no customer is free space: a full index of live entries and
// such a leftover takes the next customer in the leftover's place.
TEST_F(Store, AnEntryNamingNoCustomerIsReusedAndAFullIndexRefusesTheAdd) {
  for (double phone : {2125550001.0, 2125550002.0, 2125550003.0, 2125550004.0})
    Add(PhoneKey(caps(), phone), Data("A", "B", "C"));
  // The fifth and last entry of CUSTCITY.INX names a free slot.
  std::int64_t free_slot = 1;
  while (!store().Read(free_slot).IsFree()) ++free_slot;
  store_.reset();
  {
    RecordFile index = OpenCustomerIndex(files_.inst.dir, CustomerIndexKind::City);
    Bytes8 e = UsedIndexEntry(CustomerIndexKind::City, Bytes8(18, 'X'), free_slot);
    index.Write(6, e);
    Bytes8 header(index.RecordLength());
    index.Read(1, header);
    PutInt32(header, IndexInfo(CustomerIndexKind::City).SlotOffset(), 6);
    index.Write(1, header);
  }
  store_ = std::make_unique<CustomerStore>(files_.inst, working_);
  Add(PhoneKey(caps(), 2125550005), Data("D", "E", "F"));
  ExpectEveryCustomerListedOnce(files_, store());

  // Now every index is full: the next add writes nothing and reports a full file.
  const auto before = AllBytes();
  const CustomerKey key = PhoneKey(caps(), 2125550006);
  std::int64_t slot = key.home;
  EXPECT_EQ(store().Reserve(key, slot), SeekResult::FileFull);
  EXPECT_EQ(AllBytes(), before);
}

}  // namespace
}  // namespace shelfward

namespace shelfward {
namespace {

// Kept index images: the same operations on two folders, one whose store keeps its images (the
// folder's lock held, so the files have change marks) and one whose store reads them for every
// operation, with other writers and a dropped operation in between, must leave the same bytes.
struct Till {
  testing::CustomerFiles files;
  std::unique_ptr<FolderLock> lock;
  bool fail_release = false;
  std::unique_ptr<CustomerStore> store;

  explicit Till(bool locked, int prime_slots = 6) : files(prime_slots) {
    if (locked) lock = std::make_unique<FolderLock>(files.inst.dir);
    MakeStore();
  }
  // A store made anew, as a screen makes one at each visit: it finds what the last one kept.
  void MakeStore() {
    store.reset();
    store = std::make_unique<CustomerStore>(files.inst, [this] {
      if (fail_release) {
        fail_release = false;
        throw DiskError("stopped inside the operation");
      }
    });
  }
  const Capacities& caps() const { return files.inst.caps; }
  void Add(const CustomerKey& key, const CustomerRecord& data) {
    std::int64_t slot = key.home;
    ASSERT_EQ(store->Reserve(key, slot), SeekResult::NoRecord);
    ASSERT_EQ(store->Add(slot, key, data), CustomerStore::Outcome::Done);
  }
  std::int64_t Slot(const CustomerKey& key) {
    std::int64_t slot = key.home;
    return store->Find(key, slot) == SeekResult::RecordFound ? slot : 0;
  }
  void ChangeCity(const CustomerKey& key, std::string_view city) {
    const std::int64_t slot = Slot(key);
    const CustomerRecord before = store->Read(slot);
    CustomerRecord after = before;
    after.SetCity(city);
    ASSERT_EQ(store->Change(slot, key, before, after), CustomerStore::Outcome::Done);
  }
  // An index entry freed behind the store: a gap an interrupted removal could leave.
  void FreeEntry(CustomerIndexKind kind, std::int64_t n) {
    RecordFile index = OpenCustomerIndex(files.inst.dir, kind);
    index.Write(n, EmptyIndexEntryImage(kind));
  }
  std::vector<std::string> Bytes() const {
    std::vector<std::string> all;
    for (std::string_view name : {std::string_view(kCustomerFileName)}) all.push_back(Read(name));
    for (const CustomerIndexInfo& info : kCustomerIndexes) all.push_back(Read(info.file_name));
    return all;
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(files.inst.dir.PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Runs a step on both tills and compares their files after it.
auto InStep(Till& kept, Till& fresh) {
  return [&kept, &fresh](const std::string& step, const std::function<void(Till&)>& f) {
    f(kept);
    f(fresh);
    EXPECT_EQ(kept.Bytes(), fresh.Bytes()) << "after " << step;
  };
}

TEST(KeptIndexImages, WriteWhatImagesReadForEveryOperationWritePastOtherWritersAndDrops) {
  Till kept(true), fresh(false);
  auto both = InStep(kept, fresh);
  const double phone = 2125551234;
  auto key = [](Till& t, double p) { return PhoneKey(t.caps(), p); };
  both("adds in one chain", [&](Till& t) {
    t.Add(key(t, phone), Data("SMITH", "JOHN", "ALBANY"));
    t.Add(key(t, phone + 6), Data("LEE", "ANN", "TROY"));
    t.Add(NameKey(t.caps(), "ABC", "JOHN"), Data("ABC", "JOHN", "UTICA"));
  });
  EXPECT_TRUE(kept.store->KeepsImages());
  EXPECT_FALSE(fresh.store->KeepsImages());
  both("a change", [&](Till& t) { t.ChangeCity(key(t, phone), "BUFFALO"); });
  // The next store of the folder takes over what the last one kept, and what was written while
  // there was none makes it read the files again.
  both("a store made anew, then a change", [&](Till& t) {
    t.MakeStore();
    t.ChangeCity(key(t, phone + 6), "ELMIRA");
  });
  EXPECT_TRUE(kept.store->KeepsImages());
  both("an entry freed while no store was there, then a change into the gap", [&](Till& t) {
    t.store.reset();
    t.FreeEntry(CustomerIndexKind::City, 3);
    t.MakeStore();
    t.ChangeCity(key(t, phone), "OSWEGO");
  });
  // Written by another file of the folder: the next add takes the gap it left.
  both("an entry freed by another file, then an add", [&](Till& t) {
    t.FreeEntry(CustomerIndexKind::City, 2);
    t.Add(key(t, phone + 1), Data("KIM", "SUE", "ITHACA"));
  });
  both("an add by another store", [&](Till& t) {
    CustomerStore other(t.files.inst);
    std::int64_t slot = key(t, phone + 2).home;
    ASSERT_EQ(other.Reserve(key(t, phone + 2), slot), SeekResult::NoRecord);
    ASSERT_EQ(other.Add(slot, key(t, phone + 2), Data("OH", "MAE", "ROME")),
              CustomerStore::Outcome::Done);
    t.ChangeCity(key(t, phone + 2), "OLEAN");
  });
  // Dropped after the entries were taken out of the images: the files never saw it.
  both("a dropped delete, then the delete", [&](Till& t) {
    t.fail_release = true;
    EXPECT_THROW(t.store->Delete(t.Slot(key(t, phone))), DiskError);
    t.store->Delete(t.Slot(key(t, phone)));
  });
  // Another program writing while this one let the folder go.
  both("an index written by another program", [&](Till& t) {
    t.lock.reset();
    {
      FileStorage file(t.files.inst.dir.PathOf(IndexInfo(CustomerIndexKind::Zip).file_name), false);
      file.WriteAt(IndexInfo(CustomerIndexKind::Zip).record_length,
                   EmptyIndexEntryImage(CustomerIndexKind::Zip));
    }
    if (&t == &kept) t.lock = std::make_unique<FolderLock>(t.files.inst.dir);
    t.Add(key(t, phone + 3), Data("NG", "AL", "TROY"));
  });
  both("a rename and deletes", [&](Till& t) {
    const CustomerKey abc = NameKey(t.caps(), "ABC", "JOHN");
    const std::int64_t slot = t.Slot(abc);
    const CustomerRecord before = t.store->Read(slot);
    CustomerRecord after = before;
    after.SetLastName("XYZ");
    ASSERT_EQ(t.store->Change(slot, abc, before, after), CustomerStore::Outcome::Done);
    t.store->Delete(t.Slot(key(t, phone + 6)));
    t.store->Delete(t.Slot(key(t, phone + 1)));
  });
  // What an interrupted removal can leave, found by the first add of the next session: the entry
  // after the last one in use names a slot without a customer, and the add takes it, not the
  // free entry after it.
  both("an entry naming no customer left while the folder was let go, then an add", [&](Till& t) {
    std::int64_t free_slot = 1;
    while (!t.store->Read(free_slot).IsFree()) ++free_slot;
    t.store.reset();
    t.lock.reset();
    {
      RecordFile index = OpenCustomerIndex(t.files.inst.dir, CustomerIndexKind::City);
      const std::int64_t n = IndexCount(index) + 1;
      ASSERT_LT(n, t.caps().CustomerPrimeSlots) << "a free entry after it";
      index.Write(n, UsedIndexEntry(CustomerIndexKind::City, Bytes8(18, 'X'), free_slot));
      Bytes8 header(index.RecordLength());
      index.Read(1, header);
      PutInt32(header, IndexInfo(CustomerIndexKind::City).SlotOffset(),
               static_cast<std::int32_t>(n));
      index.Write(1, header);
    }
    if (&t == &kept) t.lock = std::make_unique<FolderLock>(t.files.inst.dir);
    t.MakeStore();
    // Into the chain of phone + 2: the probe for a free slot reads the statuses first.
    t.Add(key(t, phone + 8), Data("OR", "AL", "CAIRO"));
  });
  EXPECT_TRUE(kept.store->KeepsImages());
}

// The free slot an add reserves comes from the kept slot statuses when they are trusted; the
// slots and bytes are those of the probe that reads the file, also once the statuses went stale
// behind the marks (slots taken by a write past the folder's writer: the told slot is in use).
TEST(KeptIndexImages, AddsIntoANearlyFullFileTakeTheSlotsTheProbeReadsAlsoWithStaleStatuses) {
  // 45 slots; the indexes hold 29 customers, the strays below fill CUSTOMER.DAT up.
  Till kept(true, 30), fresh(false, 30);
  auto both = InStep(kept, fresh);
  auto key = [](Till& t, int i) { return PhoneKey(t.caps(), 2125550000 + 7 * i); };
  both("26 adds", [&](Till& t) {
    for (int i = 0; i < 26; ++i) t.Add(key(t, i), Data("DOE", "JO", "TROY"));
  });
  both("a customer deleted by another store, then adds", [&](Till& t) {
    CustomerStore other(t.files.inst);
    other.Delete(t.Slot(key(t, 3)));
    t.Add(key(t, 26), Data("LEE", "ANN", "TROY"));
    t.Add(key(t, 27), Data("KIM", "SUE", "ROME"));
  });
  EXPECT_TRUE(kept.store->KeepsImages());
  both("every free slot but one taken behind the store, then an add", [&](Till& t) {
    const std::string dat = t.Read(kCustomerFileName);
    std::vector<std::int64_t> free;
    for (std::int64_t n = 1; n <= t.caps().CustomerSlots(); ++n)
      if (static_cast<std::uint8_t>(dat[static_cast<std::size_t>(n - 1) * CustomerRecord::kLength +
                                        CustomerRecord::kStatus]) == CustomerRecord::kFree)
        free.push_back(n);
    // One free slot is left inside the prime slots, where a relocation may also go.
    const auto left = std::find_if(free.rbegin(), free.rend(), [&](std::int64_t n) {
      return n <= t.caps().CustomerPrimeSlots;
    });
    ASSERT_NE(left, free.rend());
    ASSERT_GE(free.size(), 2U);
    FileStorage file(t.files.inst.dir.PathOf(kCustomerFileName), false);
    for (std::int64_t n : free) {
      if (n == *left) continue;
      CustomerRecord stray = CustomerRecord::Empty();
      stray.SetStatus(CustomerRecord::kUsed);
      stray.SetPhone(5550000 + static_cast<double>(n));
      stray.SetHomeSlot(static_cast<std::int16_t>(n));
      file.WriteAt(static_cast<std::uint64_t>(n - 1) * CustomerRecord::kLength, stray.bytes);
    }
    // Only the statuses go stale: the bytes the folder kept of CUSTOMER.DAT are dropped, so that
    // the check of the told slot reads the record as the file holds it.
    t.files.inst.dir.Writes().ForgetKeptBytes();
    t.Add(key(t, 28), Data("OH", "MAE", "ROME"));
    EXPECT_NE(t.Slot(key(t, 28)), 0);
  });
  EXPECT_TRUE(kept.store->KeepsImages());
}

// A store inside another operation cannot see its commit: it keeps nothing from it.
TEST(KeptIndexImages, AreNotKeptFromAnOperationJoinedToAnother) {
  Till till(true);
  till.Add(PhoneKey(till.caps(), 2125551234), Data("SMITH", "JOHN", "ALBANY"));
  ASSERT_TRUE(till.store->KeepsImages());
  {
    OperationScope outer(till.files.inst.dir, {});
    till.ChangeCity(PhoneKey(till.caps(), 2125551234), "TROY");
    EXPECT_FALSE(till.store->KeepsImages());
  }
  // The outer operation was dropped: the change never happened.
  EXPECT_EQ(TrimRight(till.store->Read(till.Slot(PhoneKey(till.caps(), 2125551234))).City()),
            "ALBANY");
}

// The shifts of a delete move the bookkeeping of the entries a word of bits at a time: deletes
// that shift runs across several words, runs ended by a gap and runs that end at the last entry
// in use leave what the kept images say in step with the files.
TEST(KeptIndexImages, DeletesShiftingRunsAcrossManyEntriesStayInStep) {
  Till kept(true, 251), fresh(false, 251);
  auto both = InStep(kept, fresh);
  constexpr double phone = 5185550000;
  constexpr int kCustomers = 200;
  auto key = [](Till& t, int i) { return PhoneKey(t.caps(), phone + 7 * i); };
  both("adds", [&](Till& t) {
    for (int i = 0; i < kCustomers; ++i)
      t.Add(key(t, i), Data("CUST" + std::to_string(i), "A", "CITY" + std::to_string(i % 9)));
  });
  ASSERT_TRUE(kept.store->KeepsImages());
  for (int i : {3, 64, 65, 127, 128, 1, 199, 190, 100}) {
    both("delete " + std::to_string(i), [&](Till& t) { t.store->Delete(t.Slot(key(t, i))); });
    if (HasFailure()) return;
  }
  both("a gap freed behind the store, then deletes before and after it", [&](Till& t) {
    t.FreeEntry(CustomerIndexKind::Name, 70);
    t.store->Delete(t.Slot(key(t, 10)));
    t.store->Delete(t.Slot(key(t, 150)));
  });
  both("adds into the freed entries, then deletes", [&](Till& t) {
    for (int i = kCustomers; i < kCustomers + 5; ++i)
      t.Add(key(t, i), Data("NEW" + std::to_string(i), "B", "TOWN"));
    for (int i : {kCustomers + 2, 0, 131}) t.store->Delete(t.Slot(key(t, i)));
  });
}

// The search for a free entry starts where the last one ended: entries freed before it (the
// last add took the first entry of a word of bits, two deletes free it and the entry before it)
// are found again.
TEST(KeptIndexImages, AnAddAfterDeletesTakesTheFirstEntryTheyFreed) {
  Till kept(true, 251), fresh(false, 251);
  auto both = InStep(kept, fresh);
  constexpr double phone = 5185550000;
  auto key = [](Till& t, int i) { return PhoneKey(t.caps(), phone + 7 * i); };
  // Entries 2 .. 192 in use, the last add's entry 192 = 3 * 64.
  both("adds", [&](Till& t) {
    for (int i = 0; i < 191; ++i)
      t.Add(key(t, i), Data("CUST" + std::to_string(i), "A", "CITY" + std::to_string(i % 9)));
  });
  ASSERT_TRUE(kept.store->KeepsImages());
  both("two deletes freeing entries 192 and 191, then an add", [&](Till& t) {
    t.store->Delete(t.Slot(key(t, 40)));
    t.store->Delete(t.Slot(key(t, 41)));
    t.Add(key(t, 500), Data("NEW", "B", "TOWN"));
  });
}

}  // namespace
}  // namespace shelfward
