// CUSTOMER.DAT's keyed operations on a tiny file: CustomerPrimeSlots 6 (9 slots: telephone
// homes 1..5, name homes 6..8), so that probing, wrapping and relocation are easy to follow slot
// by slot.
#include "customers/customer_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/script_backend.h"
#include "customers/customer_entry.h"
#include "customers/customer_test_files.h"
#include "keyed/chain.h"
#include "keyed/keyed_test_files.h"

namespace shelfward {
namespace {

using keyed_test::CompleteAdd;
using keyed_test::Fields;
using keyed_test::Member;
using keyed_test::MemFile;
using keyed_test::MoveLog;
using keyed_test::Moves;
using keyed_test::PutCustomerKey;
using keyed_test::Record;

class CustomerKeyed : public ::testing::Test, protected MoveLog {
 protected:
  CustomerKeyed() { caps.CustomerPrimeSlots = 6; }

  // Adds a telephone customer from the given home slot; returns its slot.
  std::int64_t AddPhone(double phone, std::int64_t home) {
    std::int64_t slot = home;
    EXPECT_EQ(Seek("", "", phone, slot, SeekMode::Add), SeekResult::NoRecord);
    CompleteAdd(f, slot, home, [&](Record& r) { PutCustomerKey(r, "", "", phone); });
    return slot;
  }
  std::int64_t AddName(std::string_view last, std::string_view first, std::int64_t home) {
    std::int64_t slot = home;
    EXPECT_EQ(Seek(first, last, 0, slot, SeekMode::Add), SeekResult::NoRecord);
    CompleteAdd(f, slot, home, [&](Record& r) { PutCustomerKey(r, last, first, 0); });
    return slot;
  }
  SeekResult Seek(std::string_view first, std::string_view last, double phone, std::int64_t& slot,
                  SeekMode mode) {
    return SeekCustomerSlot(*f, caps, first, last, phone, slot, mode, observer, working);
  }
  // The slot of a telephone key, or 0 when it is not found.
  std::int64_t FindPhone(double phone, std::int64_t home) {
    std::int64_t slot = home;
    return Seek("", "", phone, slot, SeekMode::Other) == SeekResult::RecordFound ? slot : 0;
  }
  std::int64_t FindName(std::string_view last, std::string_view first, std::int64_t home) {
    std::int64_t slot = home;
    return Seek(first, last, 0, slot, SeekMode::Other) == SeekResult::RecordFound ? slot : 0;
  }
  void Release(std::int64_t slot, SeekMode mode) {
    ReleaseCustomerSlot(*f, caps, slot, mode, observer, working);
  }
  Fields At(const Record& r) const { return {kCustomerChain, r}; }
  std::vector<std::string> Problems() const {
    return ChainProblems(*f.file, CustomerKeyedFile(caps));
  }

  Capacities caps;
  MemFile f{kCustomerChain, 9};
  ScriptBackend backend;
  Console con{backend};
  // The notice as the dialogue shows it, here at once.
  CustomerReleased working = [this] { ShowComputerIsWorking(con); };
};

TEST_F(CustomerKeyed, FreeHomeSlotIsNoRecordWithoutAnyWriteInEveryMode) {
  for (SeekMode mode : {SeekMode::Add, SeekMode::Other}) {
    std::int64_t slot = 4;
    EXPECT_EQ(Seek("", "", 4.0, slot, mode), SeekResult::NoRecord);
    EXPECT_EQ(slot, 4);
    slot = 7;
    EXPECT_EQ(Seek("ANN", "LEE", 0, slot, mode), SeekResult::NoRecord);
    EXPECT_EQ(slot, 7);
  }
  EXPECT_EQ(f.mem->Writes(), 0);
}

TEST_F(CustomerKeyed, AbsentKeyInSearchModeLeavesTheFileByteForByte) {
  AddPhone(5, 5);
  AddPhone(11, 5);  // overflows into 6, a name home
  AddName("LEE", "ANN", 7);
  const auto before = f.bytes();
  const int writes = f.mem->Writes();
  std::int64_t slot = 5;
  EXPECT_EQ(Seek("", "", 17, slot, SeekMode::Other), SeekResult::NoRecord);
  EXPECT_EQ(slot, 8);  // the first free slot after the tail at 6 (7 holds LEE)
  slot = 6;            // the home slot holds the foreign member 11: walked through
  EXPECT_EQ(Seek("BOB", "KAY", 0, slot, SeekMode::Other), SeekResult::NoRecord);
  EXPECT_EQ(f.bytes(), before);
  EXPECT_EQ(f.mem->Writes(), writes);
  EXPECT_TRUE(moves.empty());
}

TEST_F(CustomerKeyed, TheChainLookupWalksOnlyTheKeysChainAndWritesNothing) {
  AddPhone(5, 5);
  AddPhone(11, 5);  // overflows into 6, a name home
  AddName("LEE", "ANN", 7);
  const auto before = f.bytes();
  const int writes = f.mem->Writes();
  const auto start = backend.Clock();
  const struct {
    const char* what;
    std::string_view first, last;
    double phone;
    std::int64_t home;
    SeekResult result;
    std::int64_t slot;
  } cases[] = {
      {"found at the head", "", "", 5, 5, SeekResult::RecordFound, 5},
      {"found behind the head", "", "", 11, 5, SeekResult::RecordFound, 6},
      {"found by name", "ANN", "LEE", 0, 7, SeekResult::RecordFound, 7},
      {"absent: the tail, not the probe's free slot 8", "", "", 17, 5, SeekResult::NoRecord, 6},
      {"absent: a foreign occupant of the home walked through", "BOB", "KAY", 0, 6,
       SeekResult::NoRecord, 6},
      {"absent: names compare exactly", "Ann", "LEE", 0, 7, SeekResult::NoRecord, 7},
      {"absent: a free home slot", "", "", 4, 4, SeekResult::NoRecord, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::int64_t slot = c.home;
    EXPECT_EQ(FindCustomerSlot(*f, caps, c.first, c.last, c.phone, slot), c.result);
    EXPECT_EQ(slot, c.slot);
    // The seek in search mode agrees on the answer (its absent slot is the probe's).
    std::int64_t sought = c.home;
    EXPECT_EQ(Seek(c.first, c.last, c.phone, sought, SeekMode::Other), c.result);
    if (c.result == SeekResult::RecordFound) {
      EXPECT_EQ(sought, c.slot);
    }
  }
  EXPECT_EQ(f.bytes(), before);
  EXPECT_EQ(f.mem->Writes(), writes);
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(backend.Clock(), start) << "no notice was shown";
}

TEST_F(CustomerKeyed, AppendReservesAfterTheTailAndWrapsFromCustomerSlotsToOne) {
  // A name chain from home 8: 8, then 9 = CustomerSlots, then wrap to 1.
  EXPECT_EQ(AddName("ADAMS", "AL", 8), 8);
  EXPECT_EQ(AddName("BAKER", "BO", 8), 9);
  std::int64_t slot = 8;
  ASSERT_EQ(Seek("CY", "COLE", 0, slot, SeekMode::Add), SeekResult::NoRecord);
  EXPECT_EQ(slot, 1);
  // The tail now leads to the reservation, which is the empty image with PrevFlag 0, PrevLink
  // the old tail and HomeSlot the key's home, still free.
  Record tail = f.Get(9);
  EXPECT_EQ(At(tail).Status(), 0);
  EXPECT_EQ(At(tail).NextFlag(), 0);
  EXPECT_EQ(At(tail).NextLink(), 1);
  Record reservation = EmptyImage(kCustomerChain);
  reservation[6] = 0;
  PutInt16Field(reservation, 7, 9);
  PutInt16Field(reservation, 16, 8);
  EXPECT_EQ(f.Get(1), reservation);

  // A repeated add of the same key reuses the reservation; completing it links the chain.
  std::int64_t again = 8;
  EXPECT_EQ(Seek("CY", "COLE", 0, again, SeekMode::Add), SeekResult::NoRecord);
  EXPECT_EQ(again, 1);
  CompleteAdd(f, 1, 8, [](Record& r) { PutCustomerKey(r, "COLE", "CY", 0); });
  EXPECT_EQ(FindName("COLE", "CY", 8), 1);
  EXPECT_EQ(FindName("ADAMS", "AL", 8), 8);
  EXPECT_TRUE(Problems().empty());
}

// The statuses a caller keeps may be stale: a slot they call free that holds a record, lies
// outside the round or is the slot passed over is never taken, and the probe reads the file.
TEST_F(CustomerKeyed, AToldFreeSlotThatIsNotFreeIsNeverTakenAndTheProbeReadsInstead) {
  EXPECT_EQ(AddName("ADAMS", "AL", 8), 8);
  EXPECT_EQ(AddName("BAKER", "BO", 8), 9);
  EXPECT_EQ(AddPhone(1, 1), 1);
  const std::vector<std::uint8_t> filled = f.bytes();
  // The probe from the tail 9 wraps to 1 (in use) and finds 2.
  const std::optional<std::int64_t> stale[] = {std::nullopt, 1, 8, 9, 0, 10};
  for (const std::optional<std::int64_t>& told : stale) {
    MemFile file(kCustomerChain, filled);
    std::int64_t slot = 8;
    const NextFreeSlot next_free = [&](std::int64_t, std::int64_t, std::int64_t) { return told; };
    ASSERT_EQ(SeekCustomerSlot(*file, caps, "CY", "COLE", 0, slot, SeekMode::Add, observer, working,
                               next_free),
              SeekResult::NoRecord)
        << told.value_or(-1);
    EXPECT_EQ(slot, 2) << told.value_or(-1);
    MemFile scanned(kCustomerChain, filled);
    std::int64_t by_scan = 8;
    ASSERT_EQ(SeekCustomerSlot(*scanned, caps, "CY", "COLE", 0, by_scan, SeekMode::Add),
              SeekResult::NoRecord);
    EXPECT_EQ(file.bytes(), scanned.bytes()) << told.value_or(-1);
  }
  // A free slot told is taken as told: the caller answers only from statuses it can trust.
  MemFile file(kCustomerChain, filled);
  std::int64_t slot = 8;
  EXPECT_EQ(SeekCustomerSlot(*file, caps, "CY", "COLE", 0, slot, SeekMode::Add, observer, working,
                             [](std::int64_t, std::int64_t, std::int64_t) { return 3; }),
            SeekResult::NoRecord);
  EXPECT_EQ(slot, 3);
}

TEST_F(CustomerKeyed, TelephoneChainsProbePastThePrimeSlots) {
  // Telephone homes end at P - 1 = 5, but their overflow runs on through 6..9.
  EXPECT_EQ(AddPhone(5, 5), 5);
  EXPECT_EQ(AddPhone(11, 5), 6);
  EXPECT_EQ(AddPhone(17, 5), 7);
  EXPECT_EQ(FindPhone(17, 5), 7);
  EXPECT_EQ(FindPhone(11, 5), 6);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(CustomerKeyed, NameAndTelephoneMatching) {
  // Stored names are compared trimmed, exactly and case-sensitively.
  Record r = Member(kCustomerChain, 0, 0, 6);
  PutCustomerKey(r, "  SMITH", "JOHN Q ", 0);
  f.Set(6, r);
  Record p = Member(kCustomerChain, 0, 0, 2);
  PutCustomerKey(p, "", "", 2125551234);
  f.Set(2, p);
  struct {
    std::string_view last, first;
    double phone;
    std::int64_t home;
    bool found;
  } cases[] = {
      {"SMITH", "JOHN Q", 0, 6, true},
      {"smith", "JOHN Q", 0, 6, false},
      {"SMITH", "JOHN", 0, 6, false},
      {"SMITH", "john q", 0, 6, false},
      {"SMITHE", "JOHN Q", 0, 6, false},
      {"", "", 2125551234, 2, true},
      {"", "", 2125551235, 2, false},
      {"", "JOHN Q", 2125551234, 2, true},
      {"SMITH", "JOHN Q", 2125551234, 2, false},  // a name key never compares telephones
  };
  for (const auto& c : cases) {
    std::int64_t slot = c.home;
    EXPECT_EQ(Seek(c.first, c.last, c.phone, slot, SeekMode::Other) == SeekResult::RecordFound,
              c.found)
        << c.last << "/" << c.first << "/" << c.phone;
  }
}

TEST_F(CustomerKeyed, ForeignTailInAHomeSlotMovesIntoThePrimeRange) {
  AddPhone(5, 5);
  EXPECT_EQ(AddPhone(11, 5), 6);  // 11 sits in 6, the home of the name key below
  // Slots 7..9 are free, but the relocation probe wraps at P = 6 and lands on 1.
  EXPECT_EQ(AddName("KAY", "BOB", 6), 6);
  EXPECT_EQ(moves, (Moves{{6, 1}}));
  EXPECT_EQ(FindPhone(11, 5), 1);
  EXPECT_EQ(FindPhone(5, 5), 5);
  EXPECT_EQ(FindName("KAY", "BOB", 6), 6);
  Record moved = f.Get(1);
  EXPECT_EQ(At(moved).PrevLink(), 5);
  EXPECT_EQ(At(moved).Home(), 5);
  EXPECT_TRUE(Problems().empty());
  // The release inside the move showed the customer notice.
  EXPECT_TRUE(backend.Showed(12, 30, "COMPUTER IS WORKING"));
}

TEST_F(CustomerKeyed, RelocationProbeNeverLandsAbovePrimeSlots) {
  // Fill 1..5 with telephone heads; 11 overflows from 5 into 6.
  for (double phone : {1, 2, 3, 4, 5}) AddPhone(phone, phone);
  EXPECT_EQ(AddPhone(11, 5), 6);
  EXPECT_EQ(AddPhone(23, 5), 7);  // 5 -> 6 -> 7
  // Add a name with home 7: 7 holds the tail 23; no free slot in 1..6 except 7 itself (passed
  // over), so the relocation cannot happen although 8 and 9 are free.
  const auto before = f.bytes();
  std::int64_t slot = 7;
  EXPECT_EQ(Seek("BO", "ROSS", 0, slot, SeekMode::Add), SeekResult::FileFull);
  EXPECT_EQ(slot, 7);
  EXPECT_EQ(f.bytes(), before);
  EXPECT_TRUE(moves.empty());
}

TEST_F(CustomerKeyed, FullFileIsFileFullAndUnchangedInBothModes) {
  for (double phone : {1, 2, 3, 4, 5, 7, 8, 9, 10}) AddPhone(phone, static_cast<int>(phone) % 6);
  ASSERT_TRUE(Problems().empty());
  const auto before = f.bytes();
  for (SeekMode mode : {SeekMode::Add, SeekMode::Other}) {
    std::int64_t slot = 3;
    EXPECT_EQ(Seek("", "", 15, slot, mode), SeekResult::FileFull);
    EXPECT_EQ(slot, 3);
    slot = 8;
    EXPECT_EQ(Seek("AL", "ZED", 0, slot, mode), SeekResult::FileFull);
  }
  // The chain lookup needs no free slot: an absent key is NoRecord, at its chain's tail.
  std::int64_t slot = 3;
  EXPECT_EQ(FindCustomerSlot(*f, caps, "", "", 15, slot), SeekResult::NoRecord);
  EXPECT_EQ(slot, 8);  // 3, then 8 (phone 9)
  EXPECT_EQ(f.bytes(), before);
  // Every stored key is still found.
  EXPECT_EQ(FindPhone(10, 4), 9);
  slot = 4;
  EXPECT_EQ(FindCustomerSlot(*f, caps, "", "", 10, slot), SeekResult::RecordFound);
  EXPECT_EQ(slot, 9);
}

TEST_F(CustomerKeyed, ReleaseOfTheOnlyRecordLeavesTheEmptyImageAndShowsTheNotice) {
  AddName("LEE", "ANN", 7);
  const auto start = backend.Clock();
  Release(7, SeekMode::Other);
  EXPECT_EQ(f.Get(7), EmptyImage(kCustomerChain));
  EXPECT_EQ(con.screen().Text(12, 30, 19), "COMPUTER IS WORKING");
  EXPECT_EQ(con.screen().Text(1, 1, 80), std::string(80, ' '));  // the screen was cleared
  EXPECT_EQ(backend.Clock() - start, 1000);                      // the one-second pause
  EXPECT_EQ(FindName("LEE", "ANN", 7), 0);
}

TEST_F(CustomerKeyed, ReleasingTheHeadOfThreeMovesTheSecondIntoTheHeadSlot) {
  AddPhone(2, 2);
  EXPECT_EQ(AddPhone(8, 2), 3);
  EXPECT_EQ(AddPhone(14, 2), 4);
  Release(2, SeekMode::Other);
  EXPECT_EQ(moves, (Moves{{3, 2}}));
  EXPECT_EQ(f.Get(3), EmptyImage(kCustomerChain));
  Record head = f.Get(2);
  EXPECT_EQ(At(head).PrevFlag(), 254);
  EXPECT_EQ(At(head).PrevLink(), 0);
  EXPECT_EQ(At(head).Home(), 2);
  EXPECT_EQ(At(head).NextLink(), 4);
  EXPECT_EQ(At(f.Get(4)).PrevLink(), 2);
  EXPECT_EQ(FindPhone(2, 2), 0);
  EXPECT_EQ(FindPhone(8, 2), 2);
  EXPECT_EQ(FindPhone(14, 2), 4);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(CustomerKeyed, ReleasingInsideAChainJoinsItsNeighbours) {
  AddPhone(2, 2);
  AddPhone(8, 2);             // 3
  AddPhone(14, 2);            // 4
  Release(3, SeekMode::Add);  // the mode is not consulted inside a chain
  EXPECT_EQ(f.Get(3), EmptyImage(kCustomerChain));
  EXPECT_EQ(At(f.Get(2)).NextLink(), 4);
  EXPECT_EQ(At(f.Get(4)).PrevLink(), 2);
  EXPECT_EQ(FindPhone(14, 2), 4);
  EXPECT_TRUE(moves.empty());
  EXPECT_TRUE(Problems().empty());
}

TEST_F(CustomerKeyed, ReleasingATailClearsThePredecessorUnlessTheModeIsAdd) {
  for (SeekMode mode : {SeekMode::Add, SeekMode::Other}) {
    f = MemFile{kCustomerChain, 9};
    AddPhone(2, 2);
    AddPhone(8, 2);  // 3
    const Record head = f.Get(2);
    Release(3, mode);
    EXPECT_EQ(f.Get(3), EmptyImage(kCustomerChain));
    if (mode == SeekMode::Add) {
      EXPECT_EQ(f.Get(2), head);  // NextFlag 0 and NextLink 3 kept: the caller re-points it
    } else {
      EXPECT_EQ(At(f.Get(2)).NextFlag(), 254);
      EXPECT_EQ(At(f.Get(2)).NextLink(), 0);
      EXPECT_TRUE(Problems().empty());
    }
  }
}

TEST_F(CustomerKeyed, Int16LinksWithBlanksOrAnythingInBytesThreeAndFourReadCorrectly) {
  // A chain written by hand: head 3 -> 5 -> 1, links as two bytes followed by blanks or junk.
  auto put = [&](std::int64_t slot, std::int64_t prev, std::int64_t next, double phone,
                 std::uint8_t b3, std::uint8_t b4) {
    Record r = Member(kCustomerChain, prev, next, 3);
    PutCustomerKey(r, "", "", phone);
    for (std::size_t link : {2, 7, 16}) {
      r[link + 2] = b3;
      r[link + 3] = b4;
    }
    f.Set(slot, r);
  };
  put(3, 0, 5, 3, ' ', ' ');
  put(5, 3, 1, 9, 0xFF, 'Z');
  put(1, 5, 0, 15, 0x12, 0x34);
  EXPECT_EQ(FindPhone(15, 3), 1);
  EXPECT_EQ(FindPhone(9, 3), 5);
  Release(3, SeekMode::Other);  // case D through the odd links
  EXPECT_EQ(FindPhone(9, 3), 3);
  EXPECT_EQ(FindPhone(15, 3), 1);
  EXPECT_EQ(At(f.Get(1)).PrevLink(), 3);
}

TEST_F(CustomerKeyed, CancelUndoesADeclinedAdd) {
  AddPhone(2, 2);
  AddPhone(8, 2);  // 3
  const auto before = f.bytes();
  std::int64_t slot = 2;
  ASSERT_EQ(Seek("", "", 14, slot, SeekMode::Add), SeekResult::NoRecord);
  ASSERT_EQ(slot, 4);
  ASSERT_NE(f.bytes(), before);
  CancelCustomerReservation(*f, caps, slot);
  EXPECT_EQ(f.bytes(), before);

  // A free home slot was never written: nothing to undo.
  const int writes = f.mem->Writes();
  slot = 5;
  ASSERT_EQ(Seek("", "", 5, slot, SeekMode::Add), SeekResult::NoRecord);
  CancelCustomerReservation(*f, caps, slot);
  EXPECT_EQ(f.mem->Writes(), writes);
  // A slot that was written after all keeps its record.
  CancelCustomerReservation(*f, caps, 3);
  EXPECT_EQ(f.bytes(), before);
}

TEST_F(CustomerKeyed, AnAddIntoAHomeSlotHoldingAStaleReservationUndoesItFirst) {
  AddPhone(2, 2);
  AddPhone(8, 2);  // 3
  std::int64_t slot = 2;
  ASSERT_EQ(Seek("", "", 14, slot, SeekMode::Add), SeekResult::NoRecord);
  ASSERT_EQ(slot, 4);  // reserved after 3, then the add was interrupted and never undone

  // 4 is the home slot of the telephone number 4: the new head must not keep 3 as predecessor.
  EXPECT_EQ(AddPhone(4, 4), 4);
  EXPECT_EQ(Problems(), std::vector<std::string>{});
  EXPECT_EQ(FindPhone(8, 2), 3);
  EXPECT_EQ(FindPhone(4, 4), 4);
  const Record three = f.Get(3);
  EXPECT_EQ(At(three).NextFlag(), kChainFree) << "3 is the tail of its chain again";
}

TEST_F(CustomerKeyed, AddsIntoAChainWithAStaleReservationThenAtItsSlotLoseNoCustomer) {
  AddPhone(2, 2);
  AddPhone(8, 2);  // 3
  std::int64_t slot = 2;
  ASSERT_EQ(Seek("", "", 14, slot, SeekMode::Add), SeekResult::NoRecord);
  ASSERT_EQ(slot, 4);  // reserved after 3; the add was interrupted and never undone

  // First an add into the same chain, then one whose home is the reserved slot.
  AddPhone(20, 2);
  AddPhone(4, 4);
  EXPECT_EQ(Problems(), std::vector<std::string>{});
  for (double phone : {2.0, 8.0, 20.0}) EXPECT_NE(FindPhone(phone, 2), 0) << phone;
  EXPECT_EQ(FindPhone(4, 4), 4);
  EXPECT_EQ(FindPhone(14, 2), 0) << "the interrupted add stored nothing";
}

// With the shop-sized CustomerPrimeSlots 120 (180 slots): 2125551234 has home slot 114, the name
// ABC home slot 121.
TEST(CustomerKeyedWorked, ProbesWrapAt180AndRelocationsAt120) {
  Capacities caps;
  caps.CustomerPrimeSlots = 120;
  MemFile f(kCustomerChain, 180);
  ScriptBackend backend;
  Console con(backend);
  Moves moves;
  MoveObserver observer = [&](std::int64_t from, std::int64_t to) { moves.emplace_back(from, to); };
  auto add = [&](std::string_view last, std::string_view first, double phone, std::int64_t home) {
    std::int64_t slot = home;
    EXPECT_EQ(SeekCustomerSlot(*f, caps, first, last, phone, slot, SeekMode::Add, observer),
              SeekResult::NoRecord);
    CompleteAdd(f, slot, home, [&](Record& r) { PutCustomerKey(r, last, first, phone); });
    return slot;
  };
  auto find = [&](std::string_view last, std::string_view first, double phone, std::int64_t home) {
    std::int64_t slot = home;
    return SeekCustomerSlot(*f, caps, first, last, phone, slot, SeekMode::Other) ==
                   SeekResult::RecordFound
               ? slot
               : 0;
  };
  // Eight telephone numbers of home 114 fill 114..121; the last one sits in ABC's home.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(add("", "", 2125551234.0 + 120 * k, 114), 114 + k);
  // The tail at 121 moves: 121 + 1 exceeds 120, so the probe goes on at 2 (1 is not visited).
  EXPECT_EQ(add("ABC", "AL", 0, 121), 121);
  EXPECT_EQ(moves, (Moves{{121, 2}}));
  EXPECT_EQ(find("", "", 2125551234.0 + 120 * 7, 114), 2);
  EXPECT_EQ(find("ABC", "AL", 0, 121), 121);
  // A name chain at the last name home 179 runs on to 180 and wraps to 1.
  EXPECT_EQ(add("ZZ", "A", 0, 179), 179);
  EXPECT_EQ(add("ZZ", "B", 0, 179), 180);
  EXPECT_EQ(add("ZZ", "C", 0, 179), 1);
  EXPECT_EQ(find("ZZ", "C", 0, 179), 1);
  EXPECT_TRUE(ChainProblems(*f.file, CustomerKeyedFile(caps)).empty());
}

}  // namespace
}  // namespace shelfward
