// Random add / find / delete sequences on a small customer file and a small stock file, checked
// against a std::map from key to slot. The file lives on disk and is reopened for every step, so
// every check goes through the stored bytes; the map follows record moves through the
// MoveObserver, as an index would. After each step the chain rules must hold and every stored
// key must be found, with its own data, in the slot the map names, by the seek and by the
// chain-only lookup where the file has one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_test_files.h"
#include "keyed/chain.h"
#include "keyed/keyed_test_files.h"
#include "stock/stock_file.h"
#include "stock/stock_file_test_files.h"
#include "store/files.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

using keyed_test::MemFile;
using keyed_test::PutCustomerKey;
using keyed_test::PutStockNumber;
using keyed_test::Record;

// One keyed file with its key rule: how key `id` is sought, stored and recognised.
struct Instance {
  const ChainLayout* layout;
  KeyedFile kf;
  std::vector<std::int64_t> homes;  // home slot of each key id
  std::function<SeekResult(Console&, RecordFile&, int id, std::int64_t& slot, SeekMode,
                           const MoveObserver&)>
      seek;
  // The lookup that walks only the key's chain (none for a file without one).
  std::function<SeekResult(const RecordFile&, int id, std::int64_t& slot)> find;
  std::function<void(Console&, RecordFile&, std::int64_t slot, const MoveObserver&)> release;
  std::function<void(RecordFile&, std::int64_t slot)> cancel;
  std::function<void(Record&, int id)> fill;              // key and data of key `id`
  std::function<bool(const Record&, int id)> holds_data;  // the data written for `id`
};

Instance CustomerInstance(const Capacities& caps) {
  // Telephone keys 0..7 and 14..18 (phone = home + 6 k, homes 1..5: two or three a home, so
  // that a key is sought while others of its home are stored) and name keys 8..13 (homes 6..8).
  Instance in{&kCustomerChain, CustomerKeyedFile(caps), {}, {}, {}, {}, {}, {}, {}};
  auto by_phone = [](int id) { return id < 8 || id >= 14; };
  auto phone = [=](int id) { return static_cast<double>(by_phone(id) ? 1 + id % 5 + 6 * id : 0); };
  auto last = [=](int id) {
    return by_phone(id) ? std::string() : "NAME" + std::to_string(id % 3);
  };
  auto first = [=](int id) { return by_phone(id) ? std::string() : "F" + std::to_string(id); };
  for (int id = 0; id < 19; ++id) in.homes.push_back(by_phone(id) ? 1 + id % 5 : 6 + id % 3);
  in.seek = [=](Console&, RecordFile& f, int id, std::int64_t& slot, SeekMode mode,
                const MoveObserver& moved) {
    return SeekCustomerSlot(f, caps, first(id), last(id), phone(id), slot, mode, moved);
  };
  in.find = [=](const RecordFile& f, int id, std::int64_t& slot) {
    return FindCustomerSlot(f, caps, first(id), last(id), phone(id), slot);
  };
  in.release = [=](Console&, RecordFile& f, std::int64_t slot, const MoveObserver& moved) {
    ReleaseCustomerSlot(f, caps, slot, SeekMode::Other, moved);
  };
  in.cancel = [=](RecordFile& f, std::int64_t slot) { CancelCustomerReservation(f, caps, slot); };
  in.fill = [=](Record& r, int id) {
    PutCustomerKey(r, last(id), first(id), phone(id));
    PutText(r, 51, 18, "STREET " + std::to_string(id));
  };
  in.holds_data = [](const Record& r, int id) {
    return Trim(GetText(r, 51, 18)) == "STREET " + std::to_string(id);
  };
  return in;
}

Instance StockInstance(const Capacities& caps) {
  // Twelve stock numbers on seven slots, several sharing a home.
  Instance in{&kStockChain, StockKeyedFile(caps), {}, {}, {}, {}, {}, {}, {}};
  const std::int64_t homes[] = {1, 1, 2, 3, 3, 3, 5, 6, 7, 7, 4, 2};
  in.homes.assign(std::begin(homes), std::end(homes));
  auto number = [](int id) { return "item-" + std::to_string(id); };
  in.seek = [=](Console&, RecordFile& f, int id, std::int64_t& slot, SeekMode mode,
                const MoveObserver& moved) {
    Record buffer(140);
    SeekResult r = SeekStockSlot(f, caps, number(id), slot, mode, buffer, moved);
    Record at(140);
    f.Read(slot, at);
    EXPECT_EQ(buffer, r == SeekResult::FileFull ? buffer : at) << "the buffer is the slot's record";
    return r;
  };
  in.release = [=](Console&, RecordFile& f, std::int64_t slot, const MoveObserver& moved) {
    ReleaseStockSlot(f, caps, slot, SeekMode::Other, moved);
  };
  in.cancel = [=](RecordFile& f, std::int64_t slot) { CancelStockReservation(f, caps, slot); };
  in.fill = [=](Record& r, int id) {
    PutStockNumber(r, UpperCase(number(id)));
    PutText(r, 1, 25, "DESCRIPTION " + std::to_string(id));
  };
  in.holds_data = [](const Record& r, int id) {
    return Trim(GetText(r, 1, 25)) == "DESCRIPTION " + std::to_string(id);
  };
  return in;
}

class Oracle {
 public:
  // Writes a file of empty records before the first step. The stream closes when the constructor
  // ends, so later opens see all the bytes. The fixed seed makes a failing sequence repeatable.
  Oracle(const Instance& in, unsigned seed) : in_(in), rng_(seed) {
    std::ofstream out(dir_.path() / std::string(in.layout->file_name), std::ios::binary);
    const auto bytes = MemFile::EmptyFile(*in.layout, in.kf.slots);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  void Run(int steps) {
    // Stops at the first failure, because once map and file disagree every later step would only
    // report the same damage again.
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int id = static_cast<int>(rng_() % in_.homes.size());
      const unsigned what = rng_() % 100;
      // Out of 100 draws about 45 add, 25 find and 30 delete. Adds lead because some meet a stored
      // key, a full file or a declined reservation.
      if (what < 45)
        Add(id);
      else if (what < 70)
        Find(id);
      else
        Delete();
      Check();
    }
    EXPECT_GT(adds_, 0);
    EXPECT_GT(deletes_, 0);
  }
  int moves() const { return moves_; }
  int fulls() const { return fulls_; }

 private:
  RecordFile Open() const {
    return DataDir(dir_.path()).OpenRecords(in_.layout->file_name, in_.layout->record_length);
  }
  std::vector<std::uint8_t> Bytes() const {
    RecordFile f = Open();
    std::vector<std::uint8_t> all;
    for (std::int64_t n = 1; n <= in_.kf.slots; ++n) {
      Record r(in_.layout->record_length);
      f.Read(n, r);
      all.insert(all.end(), r.begin(), r.end());
    }
    return all;
  }
  Record Get(const RecordFile& f, std::int64_t n) const {
    Record r(in_.layout->record_length);
    f.Read(n, r);
    return r;
  }
  bool Used(const Record& r) const { return r[in_.layout->status] != kChainFree; }

  MoveObserver Follow() {
    return [this](std::int64_t from, std::int64_t to) {
      ++moves_;
      int followed = 0;
      // With key 3 in slot 5, a move from 5 to 2 sets its entry to 2. Exactly one entry must
      // match: none means an unknown record moved, two mean the map gave one slot to two keys.
      for (auto& [id, slot] : model_)
        if (slot == from) {
          slot = to;
          ++followed;
        }
      EXPECT_EQ(followed, 1) << "a move from " << from << " that holds no stored key";
    };
  }

  void Add(int id) {
    const auto before = Bytes();
    RecordFile f = Open();
    std::int64_t slot = in_.homes[static_cast<std::size_t>(id)];
    const SeekResult r = in_.seek(con_, f, id, slot, SeekMode::Add, Follow());
    // The map is read only after the seek, because the seek may have moved records and changed
    // their entries through Follow.
    if (auto it = model_.find(id); it != model_.end()) {
      EXPECT_EQ(r, SeekResult::RecordFound);
      EXPECT_EQ(slot, it->second);
      return;
    }
    if (r == SeekResult::FileFull) {
      ++fulls_;
      // A refused add must leave no trace, neither a half-made move nor a reservation.
      EXPECT_EQ(Bytes(), before);
      ExpectNoRoom(f, in_.homes[static_cast<std::size_t>(id)]);
      return;
    }
    ASSERT_EQ(r, SeekResult::NoRecord);
    Record rec = Get(f, slot);
    ASSERT_FALSE(Used(rec)) << "a reserved slot is free";
    // One reservation in five is given back. Nothing enters the map, so Check fails if the slot
    // still counts as used.
    if (rng_() % 5 == 0) {
      in_.cancel(f, slot);  // the clerk declines
      return;
    }
    in_.fill(rec, id);
    rec[in_.layout->status] = kChainUsed;
    // The new record ends its chain: next flag free and next link 0. Fields not set here keep what
    // the seek left in the slot.
    rec[in_.layout->next_flag] = kChainFree;
    PutLink(*in_.layout, rec, in_.layout->next_link, 0);
    PutLink(*in_.layout, rec, *in_.layout->home_slot, in_.homes[static_cast<std::size_t>(id)]);
    f.Write(slot, rec);
    model_[id] = slot;
    ++adds_;
  }

  // FileFull is right only when one of the two probe ranges has no free slot.
  void ExpectNoRoom(RecordFile& f, std::int64_t home) {
    bool main_full = true;
    for (std::int64_t n = 1; n <= in_.kf.main_bound; ++n) main_full = main_full && Used(Get(f, n));
    // The relocation range matters only if the home slot holds a record from another home, which
    // would have to move out. If its occupant belongs there, this starts false and only a full
    // main range excuses FileFull.
    bool relocation_full = GetLink(*in_.layout, Get(f, home), *in_.layout->home_slot) != home;
    for (std::int64_t n = 1; n <= in_.kf.relocation_bound; ++n)
      if (n != home) relocation_full = relocation_full && Used(Get(f, n));
    EXPECT_TRUE(main_full || relocation_full) << "FileFull with room left";
  }

  void Find(int id) {
    const auto before = Bytes();
    RecordFile f = Open();
    std::int64_t slot = in_.homes[static_cast<std::size_t>(id)];
    const SeekResult r = in_.seek(con_, f, id, slot, SeekMode::Other, Follow());
    if (auto it = model_.find(id); it != model_.end()) {
      EXPECT_EQ(r, SeekResult::RecordFound);
      EXPECT_EQ(slot, it->second);
    } else {
      EXPECT_NE(r, SeekResult::RecordFound);
      if (r == SeekResult::FileFull) ExpectNoRoom(f, in_.homes[static_cast<std::size_t>(id)]);
    }
    if (in_.find) ExpectChainLookup(f, id);
    EXPECT_EQ(Bytes(), before) << "a search wrote to the file";
  }

  // The chain-only lookup: the stored key in its slot; an absent key NoRecord, also in a full
  // file, with the slot where the walk of the key's chain ends (a free slot or the tail).
  void ExpectChainLookup(const RecordFile& f, int id) {
    std::int64_t slot = in_.homes[static_cast<std::size_t>(id)];
    const SeekResult r = in_.find(f, id, slot);
    if (auto it = model_.find(id); it != model_.end()) {
      EXPECT_EQ(r, SeekResult::RecordFound) << id;
      EXPECT_EQ(slot, it->second) << id;
      return;
    }
    EXPECT_EQ(r, SeekResult::NoRecord) << id;
    const Record end = Get(f, slot);
    EXPECT_TRUE(!Used(end) || end[in_.layout->next_flag] == kChainFree)
        << "the walk of key " << id << " ended at " << slot << ", inside a chain";
    std::int64_t walked = in_.homes[static_cast<std::size_t>(id)];
    for (int steps = 0; walked != slot && steps < 100; ++steps) {
      const Record r = Get(f, walked);
      ASSERT_TRUE(Used(r) && r[in_.layout->next_flag] != kChainFree)
          << "slot " << slot << " is off the chain";
      walked = GetLink(*in_.layout, r, in_.layout->next_link);
    }
    EXPECT_EQ(walked, slot) << "slot " << slot << " is not on the chain from the home slot";
  }

  void Delete() {
    if (model_.empty()) return;
    auto it = model_.begin();
    std::advance(it, static_cast<long>(rng_() % model_.size()));
    const std::int64_t slot = it->second;
    // Erased before the release, so that moves made while closing the chain match surviving keys
    // only. A stale entry could later share its slot with a record moved into it.
    model_.erase(it);
    RecordFile f = Open();
    in_.release(con_, f, slot, Follow());
    ++deletes_;
  }

  void Check() {
    RecordFile f = Open();
    const auto problems = ChainProblems(f, in_.kf);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    std::int64_t used = 0;
    for (std::int64_t n = 1; n <= in_.kf.slots; ++n) used += Used(Get(f, n));
    EXPECT_EQ(used, static_cast<std::int64_t>(model_.size()));
    for (const auto& [id, stored] : model_) {
      std::int64_t slot = in_.homes[static_cast<std::size_t>(id)];
      EXPECT_EQ(in_.seek(con_, f, id, slot, SeekMode::Other, {}), SeekResult::RecordFound) << id;
      EXPECT_EQ(slot, stored) << id;
      EXPECT_TRUE(in_.holds_data(Get(f, stored), id)) << id;
      if (in_.find) ExpectChainLookup(f, id);
    }
  }

  // Held by reference, so the instance must outlive the oracle.
  const Instance& in_;
  std::mt19937 rng_;
  TempFolder dir_{"keyed-oracle"};
  ScriptBackend backend_;
  // Built on `backend_`, which must therefore stay declared before it.
  Console con_{backend_};
  std::map<int, std::int64_t> model_;
  int adds_ = 0, deletes_ = 0, moves_ = 0, fulls_ = 0;
};

// Each file with the capacities that make its probes wrap and its file fill up.
TEST(ChainOracle, SmallCustomerAndStockFiles) {
  Capacities customer_caps;
  customer_caps.CustomerPrimeSlots = 6;  // 9 slots
  Capacities stock_caps;
  stock_caps.StockSlots = 7;
  const struct {
    const char* file;
    Instance instance;
  } files[] = {
      {"CUSTOMER.DAT of nine slots", CustomerInstance(customer_caps)},
      {"STOCK.DAT of seven slots", StockInstance(stock_caps)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    int moves = 0, fulls = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      // Each seed gets its own folder, empty file and map, so no run depends on the one before.
      Oracle oracle(f.instance, seed);
      oracle.Run(250);
      moves += oracle.moves();
      fulls += oracle.fulls();
    }
    // The sequences reach the interesting paths: moved records and a full file.
    EXPECT_GT(moves, 0);
    // Summed over the six seeds, since a single run of 250 steps need not reach both cases.
    EXPECT_GT(fulls, 0);
  }
}

}  // namespace
}  // namespace shelfward
