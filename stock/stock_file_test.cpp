// The keyed operations of STOCK.DAT and the owned chains on tiny files: a stock file of 7 slots,
// so that probing, wrapping and relocation are easy to follow slot by slot.
#include "stock/stock_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/script_backend.h"
#include "keyed/chain.h"
#include "keyed/keyed_test_files.h"
#include "stock/stock_file_test_files.h"
#include "stock/stock_screens.h"

namespace shelfward {
namespace {

using keyed_test::CompleteAdd;
using keyed_test::Fields;
using keyed_test::Member;
using keyed_test::MemFile;
using keyed_test::MoveLog;
using keyed_test::Moves;
using keyed_test::PutStockNumber;
using keyed_test::Record;

// Drives SeekStockSlot with home slots given by hand instead of computed from the number, so each
// test decides which records collide. `f` and `caps` must agree on the number of slots, and
// `moves` collects the relocations as pairs of old and new slot.
class StockKeyed : public ::testing::Test, protected MoveLog {
 protected:
  StockKeyed() { caps.StockSlots = 7; }

  SeekResult Seek(std::string_view number, std::int64_t& slot, SeekMode mode, Bytes record = {}) {
    // The notice goes to the scripted console, where a test can read back whether a move started
    // from inside a chain.
    return SeekStockSlot(*f, caps, number, slot, mode, record, observer,
                         [this] { ShowGettingStocks(con); });
  }
  // Adds in the two steps the callers use: the seek reserves a slot and links it, then CompleteAdd
  // fills in the record there. The result is the slot the record landed in, which differs from
  // `home` after a collision.
  std::int64_t Add(std::string_view number, std::int64_t home) {
    std::int64_t slot = home;
    EXPECT_EQ(Seek(number, slot, SeekMode::Add), SeekResult::NoRecord);
    CompleteAdd(f, slot, home, [&](Record& r) { PutStockNumber(r, number); });
    return slot;
  }
  // Slots count from 1, so 0 can stand for a number that was not found.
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
};

TEST_F(StockKeyed, AppendWrapsFromStockSlotsToOne) {
  // The home slot 6 is free for A1. B2 collides and takes 7, and C3 goes past the last slot and
  // lands in 1, linked back to 7 but still carrying home 6.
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
  // A shorter and a longer number than the stored one both miss, so neither side is compared as a
  // mere prefix.
  EXPECT_EQ(Find("ABC-1", 3), 0);
  EXPECT_EQ(Find("ABC-123", 3), 0);
}

TEST_F(StockKeyed, TheBufferReceivesTheFoundRecordOrTheReservation) {
  Add("A1", 2);
  Record buffer(140);
  std::int64_t slot = 2;
  ASSERT_EQ(Seek("a1", slot, SeekMode::Other, buffer), SeekResult::RecordFound);
  EXPECT_EQ(buffer, f.Get(2));
  // The seek overwrites `slot` with its result, so the home slot has to be set again before each
  // call.
  slot = 2;
  ASSERT_EQ(Seek("B2", slot, SeekMode::Add, buffer), SeekResult::NoRecord);
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(buffer, f.Get(3));
  // A reservation still has the status of a free record, yet its HomeSlot is already filled in,
  // ready for the caller to complete.
  EXPECT_EQ(At(buffer).Status(), 254);
  EXPECT_EQ(At(buffer).Home(), 2);
  // One byte short of the record length: a buffer must be empty or fit exactly.
  Record wrong(139);
  EXPECT_THROW(Seek("A1", slot, SeekMode::Other, wrong), std::invalid_argument);
}

TEST_F(StockKeyed, ForeignMemberInsideItsChainMovesToTheTailWithGettingStocks) {
  Add("A", 3);
  EXPECT_EQ(Add("B", 3), 4);
  EXPECT_EQ(Add("C", 3), 5);
  // Puts the cursor where the notice is expected, so the check below reads a known place.
  con.MoveCursor(20, 1);
  // Home 4 holds B, not the tail of its chain 3 -> 4 -> 5: it moves after 5, to 6.
  EXPECT_EQ(Add("D", 4), 4);
  EXPECT_EQ(moves, (Moves{{4, 6}}));
  EXPECT_EQ(con.screen().Text(20, 1, 14), "GETTING STOCKS");
  // The chain of home 3 now runs 3, 5, 6: C has been linked directly to A, B follows C as the new
  // tail, and slot 4 starts a chain of its own for D.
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
  // B is the tail of 3, 4, so it moves to the next free slot, 5, and the callback for inner
  // members stays silent.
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
  // A lookup starts at home slot 6, so that slot may not fall empty while members remain. B is
  // moved from 7 into 6, 7 becomes free, and C in slot 1 is linked back to 6.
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
  // Links are stored as singles and rounded to the nearest record: 4.4 names 4, 1.6 names 2 and
  // 2.2 names 2. The zero put in the byte before a link marks that link as in use.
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
  // Clearing A's next link proves that the release found the predecessor through the stored 1.6.
  EXPECT_EQ(At(f.Get(2)).NextFlag(), 254);
  EXPECT_EQ(f.Get(4), EmptyImage(kStockChain));
}

TEST_F(StockKeyed, FullFileIsFileFullAndUnchanged) {
  // Stores B to H, each in its own home slot, so the file is full of chains with a single member.
  for (int i = 1; i <= 7; ++i) Add(std::string(1, static_cast<char>('A' + i)), i);
  const auto before = f.bytes();
  // With no free slot left, a lookup that misses gives FileFull just as an add does. The chain of
  // home 5 has one member, so `slot` stays at 5.
  for (SeekMode mode : {SeekMode::Add, SeekMode::Other}) {
    std::int64_t slot = 5;
    Record buffer(140);
    EXPECT_EQ(Seek("Z9", slot, mode, buffer), SeekResult::FileFull);
    EXPECT_EQ(slot, 5);
  }
  EXPECT_EQ(f.bytes(), before);
}

// A chain as long as the file: the walk that reaches its last record takes every slot, which a
// walk-length guard one too strict would call a damaged (looping) chain.
TEST_F(StockKeyed, OneChainThroughEverySlotFindsItsLastRecordAndAnAddIsFileFull) {
  // All seven share home 4, so they fill the slots in the order 4, 5, 6, 7, 1, 2, 3.
  for (int i = 0; i < 7; ++i) Add("ITEM-" + std::to_string(i), 4);
  EXPECT_EQ(Find("ITEM-6", 4), 3);  // 4, 5, 6, 7, 1, 2, then 3
  const auto before = f.bytes();
  std::int64_t slot = 4;
  EXPECT_EQ(Seek("ITEM-7", slot, SeekMode::Add), SeekResult::FileFull);
  EXPECT_EQ(f.bytes(), before);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(StockKeyed, CancelUndoesADeclinedAdd) {
  Add("A", 7);
  // The snapshot is taken before the reservation. Comparing the whole file later checks both the
  // slot given back and the link in A that pointed to it.
  const auto before = f.bytes();
  std::int64_t slot = 7;
  ASSERT_EQ(Seek("B", slot, SeekMode::Add), SeekResult::NoRecord);
  // Home 7 is taken by A, so the probe wraps and reserves slot 1.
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
  // Slot 3 is D's home but holds B, whose home is 2. B has to leave, and its chain currently ends
  // in the unwritten reservation at 4.
  EXPECT_EQ(Add("D", 3), 3);  // B moves out of 3
  ASSERT_EQ(moves.size(), 1u);
  // The target slot is taken from the log, because what matters is that B can still be reached
  // from home 2, not where it lands.
  EXPECT_EQ(Find("B", 2), moves[0].second);
  EXPECT_EQ(Find("A", 2), 2);
  EXPECT_EQ(Find("D", 3), 3);
  EXPECT_TRUE(Problems().empty());

  // The same with the stale reservation not next to the moved record: 2 -> 3 -> 4 -> (5).
  f = MemFile{kStockChain, 7};
  // Empties the log so that the size check below counts only the moves of this second case.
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
  // Release and Kf compare this address with the layout constants, so it must point at a constant
  // itself and not at a copy.
  const ChainLayout* layout;
  const char* name;
};

// Runs the same tests over the three owned files. Members are written straight into raw records,
// since the owned chains have no seek here, and stock slot 4 is the owner that Release names.
class OwnedChains : public ::testing::TestWithParam<OwnedCase>, protected MoveLog {
 protected:
  OwnedChains() {
    caps.StockSlots = 7;
    caps.PurchaseSlots = caps.LocationSlots = caps.ComponentSlots = 8;
    // The owner: stock slot 4 with all three chains heading at record 2.
    Record owner = Member(kStockChain, 0, 0, 4);
    // Each pair is the flag byte and the head offset of one chain. Flag 0 says that the chain
    // exists, and the head is a single naming record 2.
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
    // The tag travels with a record's data, so it shows which member ended up in a slot after a
    // move.
    r[11] = static_cast<std::uint8_t>(tag);
    members.Set(n, r);
  }
  // Only the purchase release takes a mode; for the other two files `mode` has no effect.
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
  // Filled with 'x' so that a copy the release never touched can be told from one it read in.
  Record owner_copy = Record(140, 'x');
};

TEST_P(OwnedChains, ReleasingTheHeadMovesItsSuccessorIntoTheHeadRecord) {
  Put(2, 0, 5, 'a');
  Put(5, 2, 3, 'b');
  Put(3, 5, 0, 'c');
  const auto stock_before = stock.bytes();
  Release(2);
  // The chain is 2, 5, 3. Releasing 2 brings b over from 5, frees 5 and links 3 back to 2, so the
  // owner's head needs no change.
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
    // Record 4 starts after three records of 140 bytes, at byte 420. Beyond the flag and the
    // four-byte head, no byte of the owner may differ from it.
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
  // Taking out the inner member joins 2 and 3. Record 3 is then the tail, and releasing it leaves
  // 2 alone with no next link. The head stays in place both times, so no record moves.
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

// A purchase file of 8 records owned by a stock file of 7.
class OwnedChainsPurchase : public ::testing::Test {
 protected:
  OwnedChainsPurchase() {
    caps.StockSlots = 7;
    caps.PurchaseSlots = 8;
  }

  Capacities caps;
  MemFile lots{kPurchaseChain, 8};
  MemFile stock{kStockChain, 7};
};

TEST_F(OwnedChainsPurchase, ReleasingATailInModeAddLeavesThePredecessor) {
  lots.Set(1, Member(kPurchaseChain, 0, 6));
  lots.Set(6, Member(kPurchaseChain, 1, 0));
  const Record head = lots.Get(1);
  ReleasePurchaseRecord(*lots, *stock, caps, 6, SeekMode::Add, 4, {});
  // Record 1 keeps its link to 6 although 6 is now empty, because in mode Add the caller is
  // responsible for that link.
  EXPECT_EQ(lots.Get(1), head);
  EXPECT_EQ(lots.Get(6), EmptyImage(kPurchaseChain));
}

TEST_F(OwnedChainsPurchase, OwnerOutsideTheStockFileIsRefusedBeforeAnyWrite) {
  // A lot without neighbours is the last of its item, so this release needs the owner record.
  lots.Set(3, Member(kPurchaseChain, 0, 0));
  const auto before = lots.bytes();
  // Slot 9 lies beyond the 7 stock slots. The refusal has to come before the lot is erased, or the
  // lot would be gone with its owner not updated.
  EXPECT_THROW(ReleasePurchaseRecord(*lots, *stock, caps, 3, SeekMode::Other, 9, {}),
               std::out_of_range);
  EXPECT_EQ(lots.bytes(), before);
}

}  // namespace
}  // namespace shelfward
