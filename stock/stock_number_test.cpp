/*
 * Pins down the stock number rule, hash, home slot, typed-entry check and index key with worked
 * values and edge cases. Long numbers are checked against a second slot calculation that needs no
 * wide arithmetic, so an overflow in the real hash shows up as a different slot. The typed-entry
 * check runs on a scripted console, whose screen and clock reveal the notice and the pause.
 */
#include "stock/stock_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/script_backend.h"

namespace shelfward {
namespace {

// The home slot taken with the remainder after every step (no wide arithmetic at all), to
// check the exact hash against.
std::int64_t SlotByStepwiseRemainder(std::string_view number, std::int64_t slots) {
  std::int64_t r = 0;
  for (char c : number) {
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    // Everything that is not a digit or letter counts as 36, so this agrees with the real hash
    // only for valid numbers.
    std::int64_t v = u >= '0' && u <= '9' ? u - '0' : u >= 'A' && u <= 'Z' ? u - 'A' + 10 : 36;
    // Reducing at each step leaves the final remainder unchanged and keeps r below slots, so the
    // product stays small.
    r = (r * 36 + v) % slots;
  }
  return r == 0 ? 1 : r;
}

TEST(StockNumberHash, WorkedExamples) {
  EXPECT_EQ(StockNumberHash("A1"), StockHash{361});
  EXPECT_EQ(StockNumberHash("a1"), StockHash{361});
  EXPECT_EQ(StockNumberHash("-"), StockHash{36});
  EXPECT_EQ(StockNumberHash("10"), StockHash{36});  // "-" weighs as much as "10"
  EXPECT_EQ(StockNumberHash("0"), StockHash{0});
  // Z is 35, so this is 1295, the largest hash two letters can give.
  EXPECT_EQ(StockNumberHash("ZZ"), StockHash{35 * 36 + 35});
}

TEST(StockHomeSlot, TableOfSlots) {
  struct Case {
    std::string number;
    int slots;
    std::int64_t home;
  };
  // Remainders 0 and 1 share slot 1: with 7 slots, "7" and "8" both land there, while "9" goes to
  // 2.
  const std::vector<Case> cases = {
      {"A1", 4000, 361}, {"A1", 7, 361 % 7}, {"-", 4000, 36}, {"0", 4000, 1}, {"0", 7, 1},
      {"7", 7, 1},       {"8", 7, 1},        {"9", 7, 2},     {"A1", 361, 1},  // a remainder of 0
                                                                               // lands in slot 1
  };
  for (const Case& c : cases) {
    Capacities caps;
    caps.StockSlots = c.slots;
    EXPECT_EQ(StockHomeSlot(c.number, caps), c.home) << c.number << " in " << c.slots;
  }
}

TEST(StockHomeSlot, TwentyCharacterNumbersAreExact) {
  // 36^20 is far beyond 2^64 and 2^53: a double or a 64-bit hash gives other slots.
  const std::vector<std::string> numbers = {"ZZZZZZZZZZZZZZZZZZZZ", "--------------------",
                                            "1234567890ABCDEFGHIJ", "Z0000000000000000001",
                                            "abcdefghij-klmnopqrs"};
  // With 7 slots, 36 leaves remainder 1, so the slot depends only on the sum of the values: twenty
  // Zs give 700, remainder 0, slot 1.
  for (int slots : {7, 4000, 4093, 65521}) {
    Capacities caps;
    caps.StockSlots = slots;
    for (const std::string& n : numbers) {
      const std::int64_t home = StockHomeSlot(n, caps);
      EXPECT_EQ(home, SlotByStepwiseRemainder(n, slots)) << n << " in " << slots;
      EXPECT_GE(home, 1);
      EXPECT_LE(home, slots);
    }
  }
}

TEST(IsValidStockNumber, TheRule) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Lengths 20 and 21 sit on either side of the limit. Blanks at the ends are rejected, not
  // trimmed as StockIndexKey does.
  const std::vector<Case> cases = {
      {"abc-12", true},
      {"ABC-12", true},
      {"-", true},
      {"0", true},
      {std::string(20, '9'), true},
      {"", false},
      {"AB 12", false},
      {"A.1", false},
      {std::string(21, 'A'), false},
      {" A1", false},
      {"A1 ", false},
      {"A_1", false},
      {"\xe9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidStockNumber(c.text), c.valid) << c.text;
}

TEST(CheckStockNumber, InvalidShowsTheNoticeAtTheCursorAndPauses) {
  ScriptBackend backend;
  Console con(backend);
  Capacities caps;
  con.MoveCursor(3, 1);
  // Taken before the check so that the difference covers the whole pause.
  const LocalMillis before = backend.Clock();
  StockNumberCheck bad = CheckStockNumber(con, "A.1", caps);
  EXPECT_EQ(bad.verdict, StockNumberVerdict::Invalid);
  EXPECT_EQ(bad.home_slot, 0);
  EXPECT_EQ(con.screen().Text(3, 1, 30), "INVALID STOCK NUMBER-TRY AGAIN");
  EXPECT_GE(backend.Clock() - before, 2000);

  StockNumberCheck good = CheckStockNumber(con, "a1", caps);
  EXPECT_EQ(good.verdict, StockNumberVerdict::Valid);
  // 361 comes back unreduced, which holds only while the default StockSlots exceeds 361.
  EXPECT_EQ(good.home_slot, 361);
}

TEST(StockIndexKey, RightJustifiedKeysSortShorterFirst) {
  std::vector<std::string> keys;
  for (std::string_view n : {"100", "99", "A", "-5"}) keys.push_back(StockIndexKey(n));
  // A blank sorts below every stock number character, so the shorter key comes first; at equal
  // length "-" sorts before digits.
  std::stable_sort(keys.begin(), keys.end());
  EXPECT_EQ(keys,
            (std::vector<std::string>{std::string(14, ' ') + "A", std::string(13, ' ') + "-5",
                                      std::string(13, ' ') + "99", std::string(12, ' ') + "100"}));
  EXPECT_EQ(StockIndexKey("  AB  "), std::string(13, ' ') + "AB");
  // Numbers that share their first 15 characters therefore get the same key.
  EXPECT_EQ(StockIndexKey("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNO");
}

}  // namespace
}  // namespace shelfward
