/*
 * Checks the key arithmetic against small hand-worked values, then checks only the slot range for
 * numbers too large for a double to hold exactly. Each test builds its own Capacities through
 * Prime, and no customer file is opened. Several functions rewrite the string they are given, so
 * the tests also look at the text afterwards.
 */
#include "customers/customer_keys.h"

#include <gtest/gtest.h>

namespace shelfward {
namespace {

Capacities Prime(int p) {
  Capacities caps;
  caps.CustomerPrimeSlots = p;
  return caps;
}

TEST(CustomerKeySlot, RemainderWithZeroGivingOne) {
  const Capacities caps = Prime(120);
  struct Case {
    double x;
    int slot;
  } cases[] = {
      {2125551234, 114},               // 2125551234 - 120 * 17712926
      {120, 1},          {240000, 1},  // multiples of P share slot 1 with remainder 1
      {121, 1},          {0, 1},      {119, 119}, {9999999999.0, 39},
  };
  for (const auto& c : cases) EXPECT_EQ(CustomerKeySlot(caps, c.x), c.slot) << c.x;
}

TEST(CustomerKeySlot, StaysInsideTheTelephoneRangeForHugeNumbers) {
  const Capacities caps = Prime(2003);
  // All four values lie above 2^53, where the rounded product may overshoot, so the test pins the
  // range 1..P-1 and not exact slots.
  for (double x : {1e17, 3.3e19, 2.6e25, 1.23456789e30}) {
    int slot = CustomerKeySlot(caps, x);
    EXPECT_GE(slot, 1) << x;
    EXPECT_LE(slot, 2002) << x;
  }
}

TEST(NameNumber, TrimsUpperCasesInPlaceAndOverlapsLetterValues) {
  struct Case {
    std::string in;
    std::string after;
    double value;
  } cases[] = {
      {"ABC", "ABC", 123},  // 1*100 + 2*10 + 3
      {"  abc  ", "ABC", 123},
      {"Z", "Z", 26},
      {"AZ", "AZ", 36},   // 1*10 + 26: the terms overlap
      {"ZZ", "ZZ", 286},  // 26*10 + 26
      {"O'NEIL", "O'NEIL", 15 * 1e5 + 14 * 1e3 + 5 * 1e2 + 9 * 10 + 12},
      {"1234", "1234", 0},  // digits and punctuation count 0
      {"", "", 0},
  };
  for (auto& c : cases) {
    // NameNumber rewrites its argument; the copy keeps the original input for the failure
    // messages.
    std::string text = c.in;
    EXPECT_DOUBLE_EQ(NameNumber(text), c.value) << c.in;
    EXPECT_EQ(text, c.after) << c.in;
  }
}

TEST(CustomerHomeSlot, TelephoneAndNameForms) {
  const Capacities caps = Prime(120);
  EXPECT_EQ(CustomerHomeSlot(caps, 2125551234.0), 114);
  // 120000 is a multiple of 120, so remainder 0 becomes slot 1.
  EXPECT_EQ(CustomerHomeSlot(caps, 120.0 * 1000), 1);

  struct Case {
    std::string last;
    int home;
  } cases[] = {
      {"ABC", 121},  // 123 -> h = 3 -> 120 + 1
      {"1234", 120},
      {"--", 120},  // NameNumber 0 -> h = 1 -> P
  };
  // The reference is not const because the name overload trims and upper-cases the string it
  // receives.
  for (auto& c : cases) EXPECT_EQ(CustomerHomeSlot(caps, c.last), c.home) << c.last;

  std::string lower = " smith", upper = "SMITH";
  // Both spellings become SMITH, number 204108: remainder 108 by 120, half is 54, slot 174.
  EXPECT_EQ(CustomerHomeSlot(caps, lower), CustomerHomeSlot(caps, upper));
  EXPECT_EQ(lower, "SMITH");
}

// Regression: past 2^53 the product P * INT(x / P) can overshoot; MONTGOMERYWASHINGTON gave a
// remainder of 16384 and ALEXANDERHAMILTONSMITH -262144, slots far outside the file.
TEST(CustomerHomeSlot, LongLastNamesStayInTheNameRange) {
  const Capacities caps = Prime(120);
  for (std::string last : {"A", "SMITH", "WASHINGTONWASHINGTONWASHINGTON", "ZZZZZZZZZZZZZZZZ",
                           "MONTGOMERYWASHINGTON", "ALEXANDERHAMILTONSMITH"}) {
    std::string text = last;
    int home = CustomerHomeSlot(caps, text);
    EXPECT_GE(home, 120) << last;
    // The largest key slot is 119, and 119 / 2 is 59 in whole numbers, so 179 is the last name
    // slot.
    EXPECT_LE(home, 120 + 119 / 2) << last;
  }
}

TEST(TelephoneText, DigitsInTheirGroups) {
  EXPECT_EQ(TelephoneText(2125551234), "(212) 555-1234");
  // Seven digits are too few for three separate groups, so 1, 2 and 3 appear in both the middle
  // and the last one.
  EXPECT_EQ(TelephoneText(5551234), "(555) 123-1234");
  EXPECT_EQ(TelephoneText(0), "(0) -0");
}

}  // namespace
}  // namespace shelfward
