// The keyed operations on tiny files: a customer file with CustomerPrimeSlots 6 (9 slots:
// telephone homes 1..5, name homes 6..8) and a stock file of 7 slots, so that probing, wrapping
// and relocation are easy to follow slot by slot.
#include "keyed/keyed.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/script_backend.h"
#include "keyed/chain.h"
#include "keyed/keyed_test_files.h"

namespace shelfward {
namespace {

using keyed_test::CompleteAdd;
using keyed_test::Fields;
using keyed_test::Member;
using keyed_test::MemFile;
using keyed_test::PutCustomerKey;
using keyed_test::PutStockNumber;
using keyed_test::Record;
using Moves = std::vector<std::pair<std::int64_t, std::int64_t>>;

// --- Empty images ---------------------------------------------------------------------------

TEST(KeyedLayouts, EmptyImagesHoldTheFreeValuesOfEveryField) {
  // Customer: blanks throughout, flags 254, int16 links 0 followed by their blanks, Phone 0.0.
  Record customer(102, ' ');
  for (std::size_t flag : {0, 1, 6, 11}) customer[flag] = 254;
  for (std::size_t link : {2, 7, 12, 16}) customer[link] = customer[link + 1] = 0;
  for (std::size_t i = 94; i < 102; ++i) customer[i] = 0;
  EXPECT_EQ(EmptyImage(kCustomerChain), customer);

  // Stock: zero throughout, text blank, every flag 254 (reserved bytes 64..75 stay zero).
  Record stock(140, 0);
  for (std::size_t i = 1; i <= 27; ++i) stock[i] = ' ';
  for (std::size_t i = 80; i <= 100; ++i) stock[i] = ' ';
  for (std::size_t flag : {0, 101, 106, 115, 120, 125, 130, 135}) stock[flag] = 254;
  EXPECT_EQ(EmptyImage(kStockChain), stock);

  Record purchase(67, 0);
  for (std::size_t flag : {0, 1, 6}) purchase[flag] = 254;
  for (std::size_t i = 11; i < 31; ++i) purchase[i] = ' ';
  EXPECT_EQ(EmptyImage(kPurchaseChain), purchase);

  Record location(75, 0);
  for (std::size_t flag : {0, 1, 6, 50, 55, 60, 65, 70}) location[flag] = 254;
  for (std::size_t i = 11; i < 46; ++i) location[i] = ' ';
  EXPECT_EQ(EmptyImage(kLocationChain), location);

  Record component(34, 0);
  for (std::size_t flag : {0, 1, 6}) component[flag] = 254;
  for (std::size_t i = 11; i < 26; ++i) component[i] = ' ';
  EXPECT_EQ(EmptyImage(kComponentChain), component);
}

TEST(KeyedLayouts, LinksDecodeByTheirForm) {
  Record r(140, ' ');
  // int16 field: the first two bytes; whatever follows them does not count.
  PutInt16(r, 2, 7);
  r[4] = 0xFF;
  r[5] = 'X';
  EXPECT_EQ(GetLink(kCustomerChain, r, 2), 7);
  PutInt16(r, 2, -3);
  EXPECT_EQ(GetLink(kCustomerChain, r, 2), -1);
  // Singles round to the nearest whole number.
  struct {
    float value;
    std::int64_t slot;
  } singles[] = {{4.0f, 4}, {4.4f, 4}, {4.6f, 5}, {3.0000002f, 3}, {0.0f, 0}, {-2.0f, -1}};
  for (auto [value, slot] : singles) {
    PutSingle(r, 102, value);
    EXPECT_EQ(GetLink(kStockChain, r, 102), slot) << value;
  }
  PutInt32(r, 2, 0x01020304);
  EXPECT_EQ(GetLink(kLocationChain, r, 2), 0x01020304);
  PutInt32(r, 2, -5);
  EXPECT_EQ(GetLink(kLocationChain, r, 2), -1);
}

// --- Customer file ----------------------------------------------------------------------------

class CustomerKeyed : public ::testing::Test {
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
    return SeekCustomerSlot(con, *f, caps, first, last, phone, slot, mode, observer);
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
    ReleaseCustomerSlot(con, *f, caps, slot, mode, observer);
  }
  Fields At(const Record& r) const { return {kCustomerChain, r}; }
  std::vector<std::string> Problems() const {
    return ChainProblems(*f.file, CustomerKeyedFile(caps));
  }

  Capacities caps;
  MemFile f{kCustomerChain, 9};
  ScriptBackend backend;
  Console con{backend};
  Moves moves;
  MoveObserver observer = [this](std::int64_t from, std::int64_t to) {
    moves.emplace_back(from, to);
  };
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
  EXPECT_EQ(f.bytes(), before);
  // Every stored key is still found.
  EXPECT_EQ(FindPhone(10, 4), 9);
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
    EXPECT_EQ(SeekCustomerSlot(con, *f, caps, first, last, phone, slot, SeekMode::Add, observer),
              SeekResult::NoRecord);
    CompleteAdd(f, slot, home, [&](Record& r) { PutCustomerKey(r, last, first, phone); });
    return slot;
  };
  auto find = [&](std::string_view last, std::string_view first, double phone, std::int64_t home) {
    std::int64_t slot = home;
    return SeekCustomerSlot(con, *f, caps, first, last, phone, slot, SeekMode::Other) ==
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

// --- Stock file -----------------------------------------------------------------------------

class StockKeyed : public ::testing::Test {
 protected:
  StockKeyed() { caps.StockSlots = 7; }

  SeekResult Seek(std::string_view number, std::int64_t& slot, SeekMode mode, Bytes record = {}) {
    return SeekStockSlot(con, *f, caps, number, slot, mode, record, observer);
  }
  std::int64_t Add(std::string_view number, std::int64_t home) {
    std::int64_t slot = home;
    EXPECT_EQ(Seek(number, slot, SeekMode::Add), SeekResult::NoRecord);
    CompleteAdd(f, slot, home, [&](Record& r) { PutStockNumber(r, number); });
    return slot;
  }
  std::int64_t Find(std::string_view number, std::int64_t home) {
    std::int64_t slot = home;
    return Seek(number, slot, SeekMode::Other) == SeekResult::RecordFound ? slot : 0;
  }
  Fields At(const Record& r) const { return {kStockChain, r}; }
  std::vector<std::string> Problems() const { return ChainProblems(*f.file, StockKeyedFile(caps)); }

  Capacities caps;
  MemFile f{kStockChain, 7};
  ScriptBackend backend;
  Console con{backend};
  Moves moves;
  MoveObserver observer = [this](std::int64_t from, std::int64_t to) {
    moves.emplace_back(from, to);
  };
};

TEST_F(StockKeyed, AppendWrapsFromStockSlotsToOne) {
  EXPECT_EQ(Add("A1", 6), 6);
  EXPECT_EQ(Add("B2", 6), 7);
  EXPECT_EQ(Add("C3", 6), 1);
  EXPECT_EQ(At(f.Get(1)).Home(), 6);
  EXPECT_EQ(At(f.Get(1)).PrevLink(), 7);
  EXPECT_EQ(Find("C3", 6), 1);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(StockKeyed, TypedNumberMatchesInAnyCaseAgainstTheStoredNumber) {
  Add("ABC-12", 3);
  EXPECT_EQ(Find("abc-12", 3), 3);
  EXPECT_EQ(Find("Abc-12", 3), 3);
  EXPECT_EQ(Find("ABC-1", 3), 0);
  EXPECT_EQ(Find("ABC-123", 3), 0);
}

TEST_F(StockKeyed, TheBufferReceivesTheFoundRecordOrTheReservation) {
  Add("A1", 2);
  Record buffer(140);
  std::int64_t slot = 2;
  ASSERT_EQ(Seek("a1", slot, SeekMode::Other, buffer), SeekResult::RecordFound);
  EXPECT_EQ(buffer, f.Get(2));
  slot = 2;
  ASSERT_EQ(Seek("B2", slot, SeekMode::Add, buffer), SeekResult::NoRecord);
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(buffer, f.Get(3));
  EXPECT_EQ(At(buffer).Status(), 254);
  EXPECT_EQ(At(buffer).Home(), 2);
  Record wrong(139);
  EXPECT_THROW(Seek("A1", slot, SeekMode::Other, wrong), std::invalid_argument);
}

TEST_F(StockKeyed, ForeignMemberInsideItsChainMovesToTheTailWithGettingStocks) {
  Add("A", 3);
  EXPECT_EQ(Add("B", 3), 4);
  EXPECT_EQ(Add("C", 3), 5);
  con.MoveCursor(20, 1);
  // Home 4 holds B, not the tail of its chain 3 -> 4 -> 5: it moves after 5, to 6.
  EXPECT_EQ(Add("D", 4), 4);
  EXPECT_EQ(moves, (Moves{{4, 6}}));
  EXPECT_EQ(con.screen().Text(20, 1, 14), "GETTING STOCKS");
  EXPECT_EQ(Find("B", 3), 6);
  EXPECT_EQ(Find("C", 3), 5);
  EXPECT_EQ(Find("D", 4), 4);
  EXPECT_EQ(At(f.Get(3)).NextLink(), 5);
  EXPECT_EQ(At(f.Get(5)).PrevLink(), 3);
  EXPECT_EQ(At(f.Get(6)).PrevLink(), 5);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(StockKeyed, ForeignTailMovesWithoutTheLine) {
  Add("A", 3);
  Add("B", 3);  // 4, the tail
  con.MoveCursor(20, 1);
  EXPECT_EQ(Add("D", 4), 4);
  EXPECT_EQ(moves, (Moves{{4, 5}}));
  EXPECT_EQ(con.screen().Text(20, 1, 14), std::string(14, ' '));
  EXPECT_EQ(Find("B", 3), 5);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(StockKeyed, ReleasingTheHeadOfThreeKeepsTheHeadSlotWithoutANotice) {
  Add("A", 6);
  Add("B", 6);  // 7
  Add("C", 6);  // 1
  ReleaseStockSlot(*f, caps, 6, SeekMode::Other, observer);
  EXPECT_EQ(moves, (Moves{{7, 6}}));
  EXPECT_EQ(f.Get(7), EmptyImage(kStockChain));
  EXPECT_EQ(At(f.Get(1)).PrevLink(), 6);
  EXPECT_EQ(Find("A", 6), 0);
  EXPECT_EQ(Find("B", 6), 6);
  EXPECT_EQ(Find("C", 6), 1);
  EXPECT_EQ(con.screen().RowText(12), std::string(80, ' '));
  EXPECT_TRUE(Problems().empty());
}

TEST_F(StockKeyed, SingleLinksRoundToTheirRecord) {
  Record a = Member(kStockChain, 0, 0, 2);
  PutStockNumber(a, "A");
  PutSingle(a, 102, 4.4f);  // NextLink: record 4
  a[101] = 0;
  Record b = Member(kStockChain, 0, 0, 2);
  PutStockNumber(b, "B");
  PutSingle(b, 107, 1.6f);  // PrevLink: record 2
  b[106] = 0;
  PutSingle(b, 111, 2.2f);  // HomeSlot: 2
  f.Set(2, a);
  f.Set(4, b);
  EXPECT_EQ(Find("B", 2), 4);
  ReleaseStockSlot(*f, caps, 4, SeekMode::Other);
  EXPECT_EQ(At(f.Get(2)).NextFlag(), 254);
  EXPECT_EQ(f.Get(4), EmptyImage(kStockChain));
}

TEST_F(StockKeyed, FullFileIsFileFullAndUnchanged) {
  for (int i = 1; i <= 7; ++i) Add(std::string(1, static_cast<char>('A' + i)), i);
  const auto before = f.bytes();
  for (SeekMode mode : {SeekMode::Add, SeekMode::Other}) {
    std::int64_t slot = 5;
    Record buffer(140);
    EXPECT_EQ(Seek("Z9", slot, mode, buffer), SeekResult::FileFull);
    EXPECT_EQ(slot, 5);
  }
  EXPECT_EQ(f.bytes(), before);
}

TEST_F(StockKeyed, CancelUndoesADeclinedAdd) {
  Add("A", 7);
  const auto before = f.bytes();
  std::int64_t slot = 7;
  ASSERT_EQ(Seek("B", slot, SeekMode::Add), SeekResult::NoRecord);
  ASSERT_EQ(slot, 1);
  CancelStockReservation(*f, caps, slot);
  EXPECT_EQ(f.bytes(), before);
}

// A reservation left at the end of a chain (an add declined without cancelling it) must not
// hide a record that a later relocation appends to that chain.
TEST_F(StockKeyed, RelocationIntoAChainEndingInAStaleReservationKeepsTheRecordReachable) {
  Add("A", 2);
  EXPECT_EQ(Add("B", 2), 3);
  std::int64_t slot = 2;
  ASSERT_EQ(Seek("C", slot, SeekMode::Add), SeekResult::NoRecord);  // 4 reserved, never written
  ASSERT_EQ(slot, 4);
  EXPECT_EQ(Add("D", 3), 3);  // B moves out of 3
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(Find("B", 2), moves[0].second);
  EXPECT_EQ(Find("A", 2), 2);
  EXPECT_EQ(Find("D", 3), 3);
  EXPECT_TRUE(Problems().empty());

  // The same with the stale reservation not next to the moved record: 2 -> 3 -> 4 -> (5).
  f = MemFile{kStockChain, 7};
  moves.clear();
  Add("A", 2);
  Add("B", 2);  // 3
  Add("C", 2);  // 4
  slot = 2;
  ASSERT_EQ(Seek("E", slot, SeekMode::Add), SeekResult::NoRecord);
  ASSERT_EQ(slot, 5);
  EXPECT_EQ(Add("D", 3), 3);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(Find("B", 2), moves[0].second);
  EXPECT_EQ(Find("C", 2), 4);
  EXPECT_TRUE(Problems().empty());
}

// --- Owned chains -----------------------------------------------------------------------------

struct OwnedCase {
  const ChainLayout* layout;
  const char* name;
};

class OwnedChains : public ::testing::TestWithParam<OwnedCase> {
 protected:
  OwnedChains() {
    caps.StockSlots = 7;
    caps.PurchaseSlots = caps.LocationSlots = caps.ComponentSlots = 8;
    // The owner: stock slot 4 with all three chains heading at record 2.
    Record owner = Member(kStockChain, 0, 0, 4);
    for (auto [flag, head] : {std::pair{115, 116}, {120, 121}, {135, 136}}) {
      owner[static_cast<std::size_t>(flag)] = 0;
      PutSingle(owner, static_cast<std::size_t>(head), 2.0f);
    }
    stock.Set(4, owner);
  }
  const ChainLayout& L() const { return *GetParam().layout; }
  // A member carrying `tag` in its first data byte.
  void Put(std::int64_t n, std::int64_t prev, std::int64_t next, char tag) {
    Record r = Member(L(), prev, next);
    r[11] = static_cast<std::uint8_t>(tag);
    members.Set(n, r);
  }
  void Release(std::int64_t n, SeekMode mode = SeekMode::Other) {
    if (&L() == &kPurchaseChain)
      ReleasePurchaseRecord(*members, *stock, caps, n, mode, 4, owner_copy, observer);
    else if (&L() == &kLocationChain)
      ReleaseLocationRecord(*members, *stock, caps, n, 4, owner_copy, observer);
    else
      ReleaseComponentRecord(*members, caps, n, observer);
  }
  Fields At(const Record& r) const { return {L(), r}; }
  KeyedFile Kf() const {
    if (&L() == &kPurchaseChain) return PurchaseKeyedFile(caps);
    if (&L() == &kLocationChain) return LocationKeyedFile(caps);
    return ComponentKeyedFile(caps);
  }

  Capacities caps;
  MemFile members{L(), 8};
  MemFile stock{kStockChain, 7};
  Record owner_copy = Record(140, 'x');
  Moves moves;
  MoveObserver observer = [this](std::int64_t from, std::int64_t to) {
    moves.emplace_back(from, to);
  };
};

TEST_P(OwnedChains, ReleasingTheHeadMovesItsSuccessorIntoTheHeadRecord) {
  Put(2, 0, 5, 'a');
  Put(5, 2, 3, 'b');
  Put(3, 5, 0, 'c');
  const auto stock_before = stock.bytes();
  Release(2);
  EXPECT_EQ(members.Get(2)[11], 'b');
  EXPECT_EQ(At(members.Get(2)).PrevFlag(), 254);
  EXPECT_EQ(At(members.Get(2)).NextLink(), 3);
  EXPECT_EQ(At(members.Get(3)).PrevLink(), 2);
  EXPECT_EQ(members.Get(5), EmptyImage(L()));
  EXPECT_EQ(moves, (Moves{{5, 2}}));
  EXPECT_EQ(stock.bytes(), stock_before);  // the owner's head still names record 2
  EXPECT_TRUE(ChainProblems(*members.file, Kf()).empty());

  // Down to the last member: purchase and location owners lose flag and head, components not.
  Release(2);
  EXPECT_EQ(members.Get(2)[11], 'c');
  EXPECT_EQ(stock.bytes(), stock_before);
  Release(2);
  EXPECT_EQ(members.Get(2), EmptyImage(L()));
  Record owner = stock.Get(4);
  if (&L() == &kComponentChain) {
    EXPECT_EQ(stock.bytes(), stock_before);
    EXPECT_EQ(owner_copy, Record(140, 'x'));
  } else {
    Record expected(stock_before.begin() + 3 * 140, stock_before.begin() + 4 * 140);
    const std::size_t flag = &L() == &kPurchaseChain ? 115 : 120;
    expected[flag] = 254;
    PutSingle(expected, flag + 1, 0.0f);
    EXPECT_EQ(owner, expected);
    EXPECT_EQ(owner_copy, expected);  // the caller's copy follows the file
  }
}

TEST_P(OwnedChains, ReleasingATailOrAnInnerMember) {
  Put(2, 0, 5, 'a');
  Put(5, 2, 3, 'b');
  Put(3, 5, 0, 'c');
  Release(5);
  EXPECT_EQ(At(members.Get(2)).NextLink(), 3);
  EXPECT_EQ(At(members.Get(3)).PrevLink(), 2);
  Release(3);
  EXPECT_EQ(At(members.Get(2)).NextFlag(), 254);
  EXPECT_EQ(At(members.Get(2)).NextLink(), 0);
  EXPECT_TRUE(moves.empty());
  EXPECT_TRUE(ChainProblems(*members.file, Kf()).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, OwnedChains,
                         ::testing::Values(OwnedCase{&kPurchaseChain, "Purchase"},
                                           OwnedCase{&kLocationChain, "Location"},
                                           OwnedCase{&kComponentChain, "Component"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OwnedChainsPurchase, ReleasingATailInModeAddLeavesThePredecessor) {
  Capacities caps;
  caps.StockSlots = 7;
  caps.PurchaseSlots = 8;
  MemFile lots{kPurchaseChain, 8};
  MemFile stock{kStockChain, 7};
  lots.Set(1, Member(kPurchaseChain, 0, 6));
  lots.Set(6, Member(kPurchaseChain, 1, 0));
  const Record head = lots.Get(1);
  ReleasePurchaseRecord(*lots, *stock, caps, 6, SeekMode::Add, 4, {});
  EXPECT_EQ(lots.Get(1), head);
  EXPECT_EQ(lots.Get(6), EmptyImage(kPurchaseChain));
}

TEST(OwnedChainsPurchase, OwnerOutsideTheStockFileIsRefusedBeforeAnyWrite) {
  Capacities caps;
  caps.StockSlots = 7;
  caps.PurchaseSlots = 8;
  MemFile lots{kPurchaseChain, 8};
  MemFile stock{kStockChain, 7};
  lots.Set(3, Member(kPurchaseChain, 0, 0));
  const auto before = lots.bytes();
  EXPECT_THROW(ReleasePurchaseRecord(*lots, *stock, caps, 3, SeekMode::Other, 9, {}),
               std::out_of_range);
  EXPECT_EQ(lots.bytes(), before);
}

}  // namespace
}  // namespace shelfward
