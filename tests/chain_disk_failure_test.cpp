// What a disk failure in the middle of a keyed operation leaves behind. Each operation runs on a
// copy of a small sound file whose Nth write fails, for every N up to the number of writes the
// operation makes; the bytes left behind are then opened afresh and every key is looked up.
//
// Whatever the interruption, every record the operation did not set out to add or delete must
// still be found by its own key with its own data (no lookup may hang, crash or throw
// DamagedFile), and the record it did set out to add or delete is either whole or absent. The
// table says, row by row, which of the two it is and whether the chains need a repair.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_test_files.h"
#include "keyed/chain.h"
#include "keyed/keyed_test_files.h"
#include "stock/stock_file.h"
#include "stock/stock_file_test_files.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using keyed_test::CompleteAdd;
using keyed_test::MemFile;
using keyed_test::PutCustomerKey;
using keyed_test::PutStockNumber;
using keyed_test::Record;

// Both fixture files have the same shape, by key id:
//   0 -> 1 -> 2  a chain of three from 0's home slot
//   3 -> 4       a chain of two; 4 lies in the home slot of key 8
//   5            alone in its home slot
// and the keys the adds bring: 6 has a free home slot, 7 shares the home of the chain of three,
// 8's home holds the tail 4 of another chain, 9's home holds the middle 1 of another chain.
enum class Op {
  AddToFreeHome,           // key 6: the caller's write only
  AddAfterTail,            // key 7: the tail leads to a reservation, the caller fills it
  AddMovingForeignTail,    // key 8: 4 moves to the end of its chain, its slot is freed
  AddMovingForeignInside,  // key 9: 1 moves to the end of its chain, its neighbours are joined
  ReleaseOnly,             // key 5: its slot emptied
  ReleaseTail,             // key 2: its predecessor becomes the tail
  ReleaseInside,           // key 1: its neighbours are joined
  ReleaseHeadOfTwo,        // key 3: the successor moves into the head slot
  ReleaseHeadOfThree,      // key 0: as above, and the third is re-pointed
};

struct OpInfo {
  const char* name;
  int subject;  // the key added or released
};
const std::map<Op, OpInfo> kOps = {
    {Op::AddToFreeHome, {"add to a free home", 6}},
    {Op::AddAfterTail, {"add after a tail", 7}},
    {Op::AddMovingForeignTail, {"add moving a foreign tail", 8}},
    {Op::AddMovingForeignInside, {"add moving a foreign middle", 9}},
    {Op::ReleaseOnly, {"release the only record", 5}},
    {Op::ReleaseTail, {"release a tail", 2}},
    {Op::ReleaseInside, {"release a middle", 1}},
    {Op::ReleaseHeadOfTwo, {"release the head of two", 3}},
    {Op::ReleaseHeadOfThree, {"release the head of three", 0}},
};
constexpr int kStoredKeys = 6;  // ids 0..5 are in the fixture
constexpr int kKeys = 10;

int SubjectOf(Op op) { return kOps.at(op).subject; }
bool IsAdd(Op op) { return SubjectOf(op) >= kStoredKeys; }

// The record being added or released.
enum class Subject { Present, Absent };

// What the chains need after the interruption.
enum class Chains {
  // Nothing: the file is as before the operation, or as after it, or holds a reservation
  // linked at a tail that was never filled (as when the clerk declines to save).
  Sound,
  // A record in use that no chain reaches, or a second copy of a moved record: lookups are
  // right, but the slot stays taken until a repair frees it.
  StrayRecord,
  // A chain's last link names a free slot that was never reserved for it: lookups are right,
  // but a later probe from another chain can hand out that slot and join the two chains.
  LinkToFreeSlot,
  StrayRecordAndLinkToFreeSlot,
  // A free slot holding a reservation that no chain leads to: lookups and probes take it as
  // free, and an add whose home slot it is undoes it first. Nothing to repair.
  UnlinkedReservation,
};

void PrintTo(Subject v, std::ostream* os) { *os << (v == Subject::Present ? "Present" : "Absent"); }
void PrintTo(Chains v, std::ostream* os) {
  static const char* const names[] = {"Sound", "StrayRecord", "LinkToFreeSlot",
                                      "StrayRecordAndLinkToFreeSlot", "UnlinkedReservation"};
  *os << names[static_cast<int>(v)];
}

// A key looked up in the bytes left behind.
enum class Lookup { Found, NotFound, WrongData, Damaged };
void PrintTo(Lookup v, std::ostream* os) {
  static const char* const names[] = {"Found", "NotFound", "WrongData", "Damaged"};
  *os << names[static_cast<int>(v)];
}

struct Row {
  Op op;
  int n;  // the write that fails (and every later one)
  Subject subject;
  Chains chains;
};

// Every operation and every write it makes.
const std::vector<Row> kRows = {
    {Op::AddToFreeHome, 1, Subject::Absent, Chains::Sound},
    // Writes: the reservation, tail -> reservation, caller's record. The reservation is written
    // before the tail leads to it; the other way round, an interruption between the two would
    // leave the tail leading to a free slot that another chain's probe could hand out.
    {Op::AddAfterTail, 1, Subject::Absent, Chains::Sound},
    {Op::AddAfterTail, 2, Subject::Absent, Chains::UnlinkedReservation},
    {Op::AddAfterTail, 3, Subject::Absent, Chains::Sound},
    // Writes: the copy at the new slot f, its predecessor -> f, the home slot freed, caller's
    // record. The copy is written before anything leads to it; were it the other way round,
    // an interruption between the two would leave the predecessor leading to a free slot and
    // the foreign record cut off from its chain.
    {Op::AddMovingForeignTail, 1, Subject::Absent, Chains::Sound},
    {Op::AddMovingForeignTail, 2, Subject::Absent, Chains::StrayRecord},
    {Op::AddMovingForeignTail, 3, Subject::Absent, Chains::StrayRecord},
    {Op::AddMovingForeignTail, 4, Subject::Absent, Chains::Sound},
    // Writes: the copy at f, the chain's tail -> f, the moved record's predecessor -> its
    // successor, the successor <- the predecessor, the home slot freed, caller's record.
    {Op::AddMovingForeignInside, 1, Subject::Absent, Chains::Sound},
    {Op::AddMovingForeignInside, 2, Subject::Absent, Chains::StrayRecord},
    {Op::AddMovingForeignInside, 3, Subject::Absent, Chains::StrayRecord},
    {Op::AddMovingForeignInside, 4, Subject::Absent, Chains::StrayRecord},
    {Op::AddMovingForeignInside, 5, Subject::Absent, Chains::StrayRecord},
    {Op::AddMovingForeignInside, 6, Subject::Absent, Chains::Sound},
    // Writes: the empty image.
    {Op::ReleaseOnly, 1, Subject::Present, Chains::Sound},
    // Writes: the predecessor made the tail, the empty image.
    {Op::ReleaseTail, 1, Subject::Present, Chains::Sound},
    {Op::ReleaseTail, 2, Subject::Absent, Chains::StrayRecord},
    // Writes: predecessor -> successor, successor <- predecessor, the empty image.
    {Op::ReleaseInside, 1, Subject::Present, Chains::Sound},
    {Op::ReleaseInside, 2, Subject::Absent, Chains::StrayRecord},
    {Op::ReleaseInside, 3, Subject::Absent, Chains::StrayRecord},
    // Writes: the successor's copy into the head slot, (the third <- the head slot,) the
    // successor's old slot emptied. The copy lands first, so the successor is never lost.
    {Op::ReleaseHeadOfTwo, 1, Subject::Present, Chains::Sound},
    {Op::ReleaseHeadOfTwo, 2, Subject::Absent, Chains::StrayRecord},
    {Op::ReleaseHeadOfThree, 1, Subject::Present, Chains::Sound},
    {Op::ReleaseHeadOfThree, 2, Subject::Absent, Chains::StrayRecord},
    {Op::ReleaseHeadOfThree, 3, Subject::Absent, Chains::StrayRecord},
};

// One keyed file with its key rule: how key `id` is sought, stored and recognised.
struct File {
  const ChainLayout* layout;
  KeyedFile kf;
  std::vector<std::int64_t> homes;  // by key id
  std::vector<std::int64_t> slots;  // by stored key id: where the fixture holds it
  std::function<SeekResult(Console&, RecordFile&, int id, std::int64_t& slot, SeekMode)> seek;
  std::function<void(Console&, RecordFile&, std::int64_t slot)> release;
  std::function<void(Record&, int id)> fill;  // key and data of key `id`
  std::function<int(const Record&)> data_of;  // the key id whose data the record holds, or -1
};

// The key id written into a text field as "<label> <id>", or -1.
int IdIn(const Record& r, std::size_t offset, std::size_t width, const std::string& label) {
  const std::string text = Trim(GetText(r, offset, width));
  if (text.rfind(label + " ", 0) != 0) return -1;
  return std::stoi(text.substr(label.size() + 1));
}

// Customer file with CustomerPrimeSlots 6 (9 slots; telephone homes 1..5, name homes 6..8):
// 2 -> 3 -> 4 (phones 2, 8, 14), 5 -> 6 (phones 5, 11), LEE at 7. Free: 1, 8, 9.
File CustomerFile(const Capacities& caps) {
  struct Key {
    const char* last;
    const char* first;
    double phone;
    std::int64_t home;
  };
  static const Key keys[kKeys] = {
      {"", "", 2, 2},       {"", "", 8, 2},       {"", "", 14, 2},     {"", "", 5, 5},
      {"", "", 11, 5},      {"LEE", "ANN", 0, 7}, {"KIM", "BO", 0, 8}, {"", "", 20, 2},
      {"MOSS", "JO", 0, 6}, {"", "", 3, 3},
  };
  constexpr std::size_t kStreet = 51, kStreetWidth = 18;
  File file{&kCustomerChain, CustomerKeyedFile(caps), {}, {2, 3, 4, 5, 6, 7}, {}, {}, {}, {}};
  for (const Key& k : keys) file.homes.push_back(k.home);
  file.seek = [caps](Console&, RecordFile& f, int id, std::int64_t& slot, SeekMode mode) {
    const Key& k = keys[id];
    return SeekCustomerSlot(f, caps, k.first, k.last, k.phone, slot, mode);
  };
  file.release = [caps](Console&, RecordFile& f, std::int64_t slot) {
    ReleaseCustomerSlot(f, caps, slot, SeekMode::Other);
  };
  file.fill = [](Record& r, int id) {
    PutCustomerKey(r, keys[id].last, keys[id].first, keys[id].phone);
    PutText(r, kStreet, kStreetWidth, "STREET " + std::to_string(id));
  };
  file.data_of = [](const Record& r) { return IdIn(r, kStreet, kStreetWidth, "STREET"); };
  return file;
}

// Stock file of 7 slots: 1 -> 2 -> 3 (A1, A2, A3), 4 -> 5 (B1, B2), C1 at 6. Free: 7.
File StockFile(const Capacities& caps) {
  static const char* const numbers[kKeys] = {"A1", "A2", "A3", "B1", "B2",
                                             "C1", "D1", "A4", "E1", "F1"};
  constexpr std::size_t kDescription = 1, kDescriptionWidth = 25;
  File file{&kStockChain,
            StockKeyedFile(caps),
            {1, 1, 1, 4, 4, 6, 7, 1, 5, 2},
            {1, 2, 3, 4, 5, 6},
            {},
            {},
            {},
            {}};
  file.seek = [caps](Console&, RecordFile& f, int id, std::int64_t& slot, SeekMode mode) {
    return SeekStockSlot(f, caps, numbers[id], slot, mode, {});
  };
  file.release = [caps](Console&, RecordFile& f, std::int64_t slot) {
    ReleaseStockSlot(f, caps, slot, SeekMode::Other);
  };
  file.fill = [](Record& r, int id) {
    PutStockNumber(r, numbers[id]);
    PutText(r, kDescription, kDescriptionWidth, "DESCRIPTION " + std::to_string(id));
  };
  file.data_of = [](const Record& r) {
    return IdIn(r, kDescription, kDescriptionWidth, "DESCRIPTION");
  };
  return file;
}

class DiskFailure : public ::testing::Test {
 protected:
  // The fixture, built through the operations themselves.
  std::vector<std::uint8_t> Fixture(const File& file) {
    MemFile f(*file.layout, file.kf.slots);
    for (int id = 0; id < kStoredKeys; ++id) {
      EXPECT_EQ(Add(file, f, id), file.slots[static_cast<std::size_t>(id)]) << "key " << id;
    }
    EXPECT_TRUE(ChainProblems(*f, file.kf).empty());
    return f.bytes();
  }

  // Seek in mode Add, then the caller's write; the slot written.
  std::int64_t Add(const File& file, MemFile& f, int id) {
    const std::int64_t home = file.homes[static_cast<std::size_t>(id)];
    std::int64_t slot = home;
    if (file.seek(con, *f, id, slot, SeekMode::Add) != SeekResult::NoRecord)
      throw std::logic_error("key " + std::to_string(id) + " was not added");
    CompleteAdd(f, slot, home, [&](Record& r) { file.fill(r, id); });
    return slot;
  }

  void Run(const File& file, MemFile& f, Op op) {
    const int id = SubjectOf(op);
    if (IsAdd(op))
      Add(file, f, id);
    else
      file.release(con, *f, file.slots[static_cast<std::size_t>(id)]);
  }

  Lookup Find(const File& file, MemFile& f, int id) {
    std::int64_t slot = file.homes[static_cast<std::size_t>(id)];
    try {
      if (file.seek(con, *f, id, slot, SeekMode::Other) != SeekResult::RecordFound)
        return Lookup::NotFound;
    } catch (const DamagedFile&) {
      return Lookup::Damaged;
    }
    return file.data_of(f.Get(slot)) == id ? Lookup::Found : Lookup::WrongData;
  }

  // Walks every chain from its head (a record in use, first of its chain, in its home slot).
  Chains Classify(const File& file, const MemFile& f) {
    const ChainLayout& l = *file.layout;
    const std::int64_t slots = file.kf.slots;
    auto free = [&](const Record& r) { return r[l.status] == kChainFree; };
    std::vector<bool> reached(static_cast<std::size_t>(slots) + 1);
    bool stray = false, dangling = false;
    for (std::int64_t head = 1; head <= slots; ++head) {
      const Record h = f.Get(head);
      if (free(h) || h[l.prev_flag] != kChainFree || GetLink(l, h, *l.home_slot) != head) continue;
      std::int64_t s = head;
      for (std::int64_t steps = 0; steps <= slots; ++steps) {
        reached[static_cast<std::size_t>(s)] = true;
        const Record r = f.Get(s);
        if (r[l.next_flag] == kChainFree) break;
        const std::int64_t next = GetLink(l, r, l.next_link);
        const Record n = f.Get(next);
        if (free(n)) {
          dangling = dangling || n[l.prev_flag] == kChainFree || GetLink(l, n, l.prev_link) != s;
          break;
        }
        s = next;
      }
    }
    std::set<int> seen;
    for (std::int64_t n = 1; n <= slots; ++n) {
      const Record r = f.Get(n);
      if (free(r)) continue;
      stray =
          stray || !reached[static_cast<std::size_t>(n)] || !seen.insert(file.data_of(r)).second;
    }
    if (stray && dangling) return Chains::StrayRecordAndLinkToFreeSlot;
    if (stray) return Chains::StrayRecord;
    if (dangling) return Chains::LinkToFreeSlot;
    return Chains::Sound;
  }

  // The bytes left behind: every key but the subject found with its own data, the subject as
  // the row says, the chains as the row says.
  void CheckLeftBehind(const File& file, const std::vector<std::uint8_t>& bytes, Op op,
                       Subject subject, Chains chains) {
    MemFile f(*file.layout, bytes);
    const int subject_id = SubjectOf(op);
    for (int id = 0; id < kStoredKeys; ++id) {
      if (id == subject_id) continue;
      EXPECT_EQ(Find(file, f, id), Lookup::Found) << "key " << id << " (not the subject)";
    }
    const Lookup got = Find(file, f, subject_id);
    EXPECT_TRUE(got == Lookup::Found || got == Lookup::NotFound) << "subject key " << subject_id;
    EXPECT_EQ(got == Lookup::Found ? Subject::Present : Subject::Absent, subject);
    const auto problems = ChainProblems(*f, file.kf);
    const bool unlinked = chains == Chains::UnlinkedReservation;
    EXPECT_EQ(Classify(file, f), unlinked ? Chains::Sound : chains)
        << ::testing::PrintToString(problems);
    if (chains == Chains::Sound) {
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
    if (unlinked) {
      EXPECT_EQ(problems.size(), 1u) << "only the reservation's own back link";
    }
    EXPECT_EQ(f.mem->Writes(), 0) << "a lookup wrote to the file";
  }

  void RunTable(const File& file) {
    const std::vector<std::uint8_t> fixture = Fixture(file);
    ASSERT_FALSE(HasFailure());

    // Uninterrupted, each operation finishes sound; the table has one row for each of its
    // writes.
    for (const auto& [op, info] : kOps) {
      SCOPED_TRACE(std::string(info.name) + ", uninterrupted");
      MemFile f(*file.layout, fixture);
      Run(file, f, op);
      std::vector<int> rows;
      for (const Row& row : kRows)
        if (row.op == op) rows.push_back(row.n);
      std::vector<int> writes;
      for (int n = 1; n <= f.mem->Writes(); ++n) writes.push_back(n);
      EXPECT_EQ(rows, writes) << "the table does not list every write";
      CheckLeftBehind(file, f.bytes(), op, IsAdd(op) ? Subject::Present : Subject::Absent,
                      Chains::Sound);
    }

    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(kOps.at(row.op).name) + ", write " + std::to_string(row.n) +
                   " fails");
      MemFile f(*file.layout, fixture);
      f.mem->FailWrite(row.n);
      EXPECT_THROW(Run(file, f, row.op), DiskError);
      CheckLeftBehind(file, f.bytes(), row.op, row.subject, row.chains);
    }
  }

  ScriptBackend backend;
  Console con{backend};
};

TEST_F(DiskFailure, CustomerFileOfNineSlots) {
  Capacities caps;
  caps.CustomerPrimeSlots = 6;
  RunTable(CustomerFile(caps));
}

TEST_F(DiskFailure, StockFileOfSevenSlots) {
  Capacities caps;
  caps.StockSlots = 7;
  RunTable(StockFile(caps));
}

}  // namespace
}  // namespace shelfward
