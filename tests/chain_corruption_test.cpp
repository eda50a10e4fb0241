// Damaged files as a table of one-fault cases: a small template file with sound chains, each row
// pokes a few bytes of one field and runs one operation. A damaged chain must end with
// DamagedFile and the file exactly as it was handed over; harmless pokes must leave the
// operation working.
#include <gtest/gtest.h>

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

using keyed_test::Member;
using keyed_test::MemFile;
using keyed_test::PutCustomerKey;
using keyed_test::PutStockNumber;
using keyed_test::Record;

// One byte to overwrite before a row runs. Slots count from 1, so a poke of slot 3 at offset 2
// lands two bytes into the third record. A field of several bytes needs a poke for each byte that
// changes.
struct Poke {
  std::int64_t slot;
  std::size_t offset;  // inside the record
  std::uint8_t value;
};

// FindTail: the key in the tail of the three-record chain. FindAbsent / AddNew: a key of that
// chain that is not stored. AddForeignHome: an add whose home slot holds another chain's
// member. ReleaseHead / ReleaseMiddle / ReleaseTail: the members of the three-record chain.
enum class Op {
  FindTail,
  FindAbsent,
  AddNew,
  AddForeignHome,
  ReleaseHead,
  ReleaseMiddle,
  ReleaseTail
};
// Found and NoRecord come from seeks, Done from a release that returns, and Damaged from a
// DamagedFile caught in RunTable. For an add, NoRecord is the good result: the key was not stored
// yet and the seek has prepared a slot for it.
enum class Outcome { Found, NoRecord, Done, Damaged };

// A row without pokes runs on the sound template. Such rows show that the operation works there,
// so that a Damaged in another row can be put down to its pokes.
struct Row {
  const char* what;
  std::vector<Poke> pokes;
  Op op;
  Outcome expected;
};

// Runs each row on a file of its own. `run` maps an Op to a call on the file and returns its
// Outcome; it must let DamagedFile through, since that exception is turned into an Outcome here.
template <class Run>
void RunTable(const ChainLayout& layout, const MemFile& templ, const std::vector<Row>& rows,
              Run run) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh copy for each row keeps the pokes of one row out of the next. It also serves as the
    // expected contents after a failure, so it must not change once the pokes are in.
    std::vector<std::uint8_t> bytes = templ.bytes();
    for (const Poke& p : row.pokes)
      bytes[static_cast<std::size_t>(p.slot - 1) * layout.record_length + p.offset] = p.value;
    MemFile f(layout, bytes);
    // Needs no first value: it is set by `run` or by the handler. An exception of another type
    // leaves this function before `got` is read, and the rows after it do not run.
    Outcome got;
    try {
      got = run(f, row.op);
    } catch (const DamagedFile& e) {
      got = Outcome::Damaged;
      // The message must name the file as its layout does, so that the customer and stock files
      // can be told apart by the text alone.
      EXPECT_NE(std::string(e.what()).find(std::string(layout.file_name) + " is damaged"),
                std::string::npos)
          << e.what();
      // Compares with the poked bytes, not with the template. An operation must therefore find the
      // damage before its first write: a relocation that had already copied a record and then
      // threw would fail here.
      EXPECT_EQ(f.bytes(), bytes) << "a damaged chain was written to";
    }
    // An EXPECT, so a wrong row is reported under its trace and the remaining rows still run.
    EXPECT_EQ(got, row.expected);
  }
}

// Customer file, P = 6 (9 slots): the telephone chain 2 -> 3 -> 4 (phones 2, 8, 14, home 2),
// the chain 5 -> 6 (phones 5, 11, home 5) whose member 6 occupies a name home, LEE at 7.
TEST(ChainCorruption, CustomerFile) {
  // Must agree with the 9 slots given to the MemFile below: 6 prime slots make a customer file of
  // 9. The seeks and releases get the same `caps`.
  Capacities caps;
  caps.CustomerPrimeSlots = 6;
  MemFile templ(kCustomerChain, 9);
  // A link of 0 means no neighbour. An empty `last` makes a customer known by telephone only, with
  // both names empty; otherwise the first name is ANN and the callers pass phone 0.
  auto put = [&](std::int64_t slot, std::int64_t prev, std::int64_t next, std::int64_t home,
                 double phone, std::string_view last = "") {
    Record r = Member(kCustomerChain, prev, next, home);
    PutCustomerKey(r, last, last.empty() ? "" : "ANN", phone);
    templ.Set(slot, r);
  };
  // The phones of a chain leave the same remainder by 6, which is its home: 2, 8 and 14 leave 2,
  // while 5 and 11 leave 5. Slots 1, 8 and 9 stay free, so a relocation has somewhere to go.
  put(2, 0, 3, 2, 2);
  put(3, 2, 4, 2, 8);
  put(4, 3, 0, 2, 14);
  put(5, 0, 6, 5, 5);
  put(6, 5, 0, 5, 11);
  put(7, 0, 0, 7, 0, "LEE");
  // An ASSERT, because on an unsound template a Damaged result would say nothing about the poke.
  ASSERT_TRUE(ChainProblems(*templ.file, CustomerKeyedFile(caps)).empty());

  // Offsets: Status 0, NextFlag 1, NextLink 2-5, PrevFlag 6, PrevLink 7-10, SpareFlag 11,
  // HomeSlot 16-19.
  const std::vector<Row> rows = {
      {"sound template: find", {}, Op::FindTail, Outcome::Found},
      {"sound template: add with relocation", {}, Op::AddForeignHome, Outcome::NoRecord},
      {"sound template: release head", {}, Op::ReleaseHead, Outcome::Done},
      {"head NextLink 0", {{2, 2, 0}}, Op::FindTail, Outcome::Damaged},
      {"head NextLink beyond the file", {{2, 2, 10}}, Op::FindTail, Outcome::Damaged},
      {"head NextLink negative", {{2, 3, 0x80}}, Op::FindTail, Outcome::Damaged},
      {"head NextLink names itself", {{2, 2, 2}}, Op::FindTail, Outcome::Damaged},
      {"head NextLink names a free slot: the walk ends there",
       {{2, 2, 8}},
       Op::FindTail,
       Outcome::NoRecord},
      {"head NextLink bytes 3 and 4 are junk",
       {{2, 4, 'X'}, {2, 5, 0xFF}},
       Op::FindTail,
       Outcome::Found},
      {"head NextFlag 7 still means a successor", {{2, 1, 7}}, Op::FindTail, Outcome::Found},
      {"head Status 1 still means in use", {{2, 0, 1}}, Op::FindTail, Outcome::Found},
      {"head SpareFlag 0 is not looked at", {{2, 11, 0}}, Op::FindTail, Outcome::Found},
      {"tail NextFlag 0 with NextLink 0", {{4, 1, 0}}, Op::FindAbsent, Outcome::Damaged},
      {"tail NextFlag 0 in mode add", {{4, 1, 0}}, Op::AddNew, Outcome::Damaged},
      {"tail leads back into the chain: a loop",
       {{4, 1, 0}, {4, 2, 3}},
       Op::FindAbsent,
       Outcome::Damaged},
      {"tail NextLink without its flag is not followed",
       {{4, 2, 3}},
       Op::FindAbsent,
       Outcome::NoRecord},
      {"middle PrevLink 0", {{3, 7, 0}}, Op::ReleaseMiddle, Outcome::Damaged},
      {"middle PrevLink beyond the file", {{3, 7, 12}}, Op::ReleaseMiddle, Outcome::Damaged},
      {"middle NextLink 0", {{3, 2, 0}}, Op::ReleaseMiddle, Outcome::Damaged},
      {"middle has one neighbour on both sides", {{3, 2, 2}}, Op::ReleaseMiddle, Outcome::Damaged},
      {"middle PrevLink is not followed by a find", {{3, 7, 0}}, Op::FindTail, Outcome::Found},
      {"second's NextLink 0 on releasing the head", {{3, 2, 0}}, Op::ReleaseHead, Outcome::Damaged},
      {"second leads back to the head", {{3, 2, 2}}, Op::ReleaseHead, Outcome::Damaged},
      {"head NextLink names itself on release", {{2, 2, 2}}, Op::ReleaseHead, Outcome::Damaged},
      {"tail PrevLink 0", {{4, 7, 0}}, Op::ReleaseTail, Outcome::Damaged},
      {"tail PrevLink negative", {{4, 8, 0xFF}}, Op::ReleaseTail, Outcome::Damaged},
      {"foreign member's PrevLink 0", {{6, 7, 0}}, Op::AddForeignHome, Outcome::Damaged},
      {"foreign member claims to head a chain",
       {{6, 6, 254}},
       Op::AddForeignHome,
       Outcome::Damaged},
      {"foreign member's NextFlag 0 with NextLink 0",
       {{6, 1, 0}},
       Op::AddForeignHome,
       Outcome::Damaged},
      {"head's HomeSlot names another slot: a head outside its home",
       {{2, 16, 3}},
       Op::AddNew,
       Outcome::Damaged},
      {"head's HomeSlot is not looked at by a find", {{2, 16, 3}}, Op::FindTail, Outcome::Found},
      {"junk in a free slot's chain bytes", {{9, 1, 0}, {9, 6, 0}}, Op::AddNew, Outcome::NoRecord},
  };

  ScriptBackend backend;
  Console con(backend);
  RunTable(kCustomerChain, templ, rows, [&](MemFile& f, Op op) {
    // On entry the slot is the home of the key sought, here that of the three-record chain; the
    // seek starts there and may change it.
    std::int64_t slot = 2;
    switch (op) {
      case Op::FindTail:
        // Phone 14 is in slot 4, so the walk has to follow both links, 2 -> 3 -> 4. With both
        // names empty the phone alone is the key.
        return SeekCustomerSlot(*f, caps, "", "", 14, slot, SeekMode::Other) ==
                       SeekResult::RecordFound
                   ? Outcome::Found
                   : Outcome::NoRecord;
      // Phone 20 also leaves 2 by 6 but is not stored, so the walk must go on to the tail and
      // judge its flag and link. Mode Add checks more than a find: a head whose HomeSlot says 3 is
      // damage to an add, yet a find passes over it.
      case Op::FindAbsent:
      case Op::AddNew: {
        SeekMode mode = op == Op::AddNew ? SeekMode::Add : SeekMode::Other;
        return SeekCustomerSlot(*f, caps, "", "", 20, slot, mode) == SeekResult::RecordFound
                   ? Outcome::Found
                   : Outcome::NoRecord;
      }
      case Op::AddForeignHome:
        // Slot 6 is the home of the new name but holds phone 11, the tail of 5 -> 6. To free it,
        // that record has to move and slot 5 has to lead to its new place, so its back link and
        // flags matter. The seek takes the first name before the last, the reverse of
        // PutCustomerKey.
        slot = 6;
        return SeekCustomerSlot(*f, caps, "BOB", "KAY", 0, slot, SeekMode::Add) ==
                       SeekResult::RecordFound
                   ? Outcome::Found
                   : Outcome::NoRecord;
      case Op::ReleaseHead:
      case Op::ReleaseMiddle:
      case Op::ReleaseTail:
        // Slots 2, 3 and 4 are the head, middle and tail of the chain. Releasing the head involves
        // its successor too, which is why pokes in slot 3 count as damage for ReleaseHead.
        ReleaseCustomerSlot(*f, caps,
                            op == Op::ReleaseHead     ? 2
                            : op == Op::ReleaseMiddle ? 3
                                                      : 4,
                            SeekMode::Other);
        return Outcome::Done;
    }
    return Outcome::Done;
  });
}

// Stock file of 7 slots: the chain 3 -> 4 -> 5 (A, B, C, home 3) and G at 7. Links and HomeSlot
// are singles: 3.0 is 00 00 40 40, 4.0 is 00 00 80 40, 5.0 is 00 00 A0 40.
TEST(ChainCorruption, StockFile) {
  Capacities caps;
  // The same 7 as the MemFile's slot count below. Slots 1, 2 and 6 stay empty, which leaves room
  // for a relocation and a free slot for a wrong HomeSlot to name.
  caps.StockSlots = 7;
  MemFile templ(kStockChain, 7);
  auto put = [&](std::int64_t slot, std::int64_t prev, std::int64_t next, std::int64_t home,
                 std::string_view number) {
    Record r = Member(kStockChain, prev, next, home);
    PutStockNumber(r, number);
    templ.Set(slot, r);
  };
  // The link to 4 is stored as 00 00 80 40, and changing its last byte alone changes the kind of
  // number: 7F makes it infinite, C0 makes it -4 and 41 makes it 16.
  put(3, 0, 4, 3, "A");
  put(4, 3, 5, 3, "B");
  // The tail's link is all zero bytes, so making it lead back to 3 takes three pokes: the flag,
  // then 40 and 40 in the upper two bytes of the link.
  put(5, 4, 0, 3, "C");
  // A chain of its own, so that a HomeSlot poked to 7 names a real head, but the wrong one.
  put(7, 0, 0, 7, "G");
  ASSERT_TRUE(ChainProblems(*templ.file, StockKeyedFile(caps)).empty());

  // Offsets: Status 0, NextFlag 101, NextLink 102-105, PrevFlag 106, PrevLink 107-110,
  // HomeSlot 111-114.
  const std::vector<Row> rows = {
      {"sound template: find", {}, Op::FindTail, Outcome::Found},
      {"sound template: add with relocation", {}, Op::AddForeignHome, Outcome::NoRecord},
      {"head NextLink infinite", {{3, 105, 0x7F}}, Op::FindTail, Outcome::Damaged},
      {"head NextLink not a number",
       {{3, 105, 0x7F}, {3, 104, 0xC0}},
       Op::FindTail,
       Outcome::Damaged},
      {"head NextLink negative", {{3, 105, 0xC0}}, Op::FindTail, Outcome::Damaged},
      {"head NextLink 16, beyond the file", {{3, 105, 0x41}}, Op::FindTail, Outcome::Damaged},
      {"head NextLink 4.03 still names record 4", {{3, 104, 0x81}}, Op::FindTail, Outcome::Found},
      {"tail leads back to the head: a loop",
       {{5, 101, 0}, {5, 104, 0x40}, {5, 105, 0x40}},
       Op::FindAbsent,
       Outcome::Damaged},
      {"tail PrevLink not a number",
       {{5, 110, 0x7F}, {5, 109, 0xC0}},
       Op::ReleaseTail,
       Outcome::Damaged},
      {"middle Status 7 still means in use", {{4, 0, 7}}, Op::FindTail, Outcome::Found},
      {"second leads back to the head on releasing it",
       {{4, 104, 0x40}},
       Op::ReleaseHead,
       Outcome::Damaged},
      {"inner member's HomeSlot names a free slot (2)",
       {{4, 113, 0x00}},
       Op::AddForeignHome,
       Outcome::Damaged},
      {"inner member's HomeSlot 12, beyond the file",
       {{4, 114, 0x41}},
       Op::AddForeignHome,
       Outcome::Damaged},
      {"inner member's HomeSlot names another chain (7)",
       {{4, 113, 0xE0}},
       Op::AddForeignHome,
       Outcome::Damaged},
      {"inner member's HomeSlot 3.03 still names its head",
       {{4, 112, 0x10}},
       Op::AddForeignHome,
       Outcome::NoRecord},
  };

  ScriptBackend backend;
  Console con(backend);
  RunTable(kStockChain, templ, rows, [&](MemFile& f, Op op) {
    std::int64_t slot = 3;
    // Anything but RecordFound counts as NoRecord; damage does not pass through here, as it
    // arrives as an exception.
    auto found = [](SeekResult r) {
      return r == SeekResult::RecordFound ? Outcome::Found : Outcome::NoRecord;
    };
    switch (op) {
      case Op::FindTail:
        // The key was put as "C" and is sought as "c", so the rows that expect Found also need the
        // seek to ignore case.
        return found(SeekStockSlot(*f, caps, "c", slot, SeekMode::Other, {}));
      case Op::FindAbsent:
        return found(SeekStockSlot(*f, caps, "Z", slot, SeekMode::Other, {}));
      case Op::AddNew:
        return found(SeekStockSlot(*f, caps, "Z", slot, SeekMode::Add, {}));
      case Op::AddForeignHome:
        // Slot 4 holds B, which has neighbours on both sides, where the customer test moves a
        // tail. B's HomeSlot has to lead to the head of its own chain, 3; the rows that poke it to
        // 2, 7 or 12 expect Damaged.
        slot = 4;
        return found(SeekStockSlot(*f, caps, "D", slot, SeekMode::Add, {}));
      case Op::ReleaseHead:
      case Op::ReleaseMiddle:
      case Op::ReleaseTail:
        // Slots 3, 4 and 5 are the head, middle and tail. Done says only that the release returned
        // without DamagedFile.
        ReleaseStockSlot(*f, caps,
                         op == Op::ReleaseHead     ? 3
                         : op == Op::ReleaseMiddle ? 4
                                                   : 5,
                         SeekMode::Other);
        return Outcome::Done;
    }
    return Outcome::Done;
  });
}

}  // namespace
}  // namespace shelfward
