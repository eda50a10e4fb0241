/*
 * Runs tables of inputs with literal expected results through number to text, text to number and
 * the picture formatter. The table loops use EXPECT with a trace of the row, so one wrong row is
 * named and the rows after it still run. Expected texts are compared character by character,
 * padding included. The locale test is the only one that changes process-wide state, and it puts
 * that state back itself.
 */
#include "values/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace shelfward {
namespace {

// ---------------------------------------------------------------------------------------------
// Number to text

struct SingleCase {
  float value;
  // Includes the leading blank that a non-negative number gets in place of a minus sign.
  const char* text;
};

// Negative zero loses its sign because NumberText returns \" 0\" for empty digits before it looks
// at the sign.
TEST(SingleToText, PlainForms) {
  const SingleCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1001.0f, " 1001"},
      {-3.0f, "-3"},
      {2.5f, " 2.5"},
      {2.50f, " 2.5"},
      {0.075f, " .075"},
      {0.1f, " .1"},  // not the binary .1000000015
      {-0.5f, "-.5"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {-2.0f / 3.0f, "-.6666667"},
      {123456.7f, " 123456.7"},
      {19.99f, " 19.99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SingleToText(c.value), c.text);
  }
}

// 1299999.75 has the digits 129999975; the eighth, 7, rounds up, five nines turn to zeros and the
// 2 becomes 3, leaving \"13\" with the point after seven places. 9.9999999f is already 10 as a
// float, so nothing is rounded there.
TEST(SingleToText, RoundsToSevenDigits) {
  const SingleCase cases[] = {
      {9.9999999f, " 10"},       {1299999.75f, " 1300000"},  // carry through several digits
      {1234567.8f, " 1234568"},                              // 1234567.75
      {1234567.5f, " 1234568"},                              // exactly half-way: away from zero
      {1234566.5f, " 1234567"},  // exactly half-way: away from zero, not to even
      {-1234566.5f, "-1234567"}, {16777217.0f, " 1.677722E+07"},  // held as 16777216
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SingleToText(c.value), c.text);
  }
}

// The fixed form needs the first digit's exponent below 7 and at most 7 places after the point.
// 1E+07 fails the first test with exponent 7; .0001234567 fails the second with 3 zeros and 7
// digits, 10 places.
TEST(SingleToText, ExponentFormAtTheBoundaries) {
  const SingleCase cases[] = {
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {-15000000.0f, "-1.5E+07"},
      {12345678.0f, " 1.234568E+07"},
      {1.5e10f, " 1.5E+10"},
      {0.0001f, " .0001"},
      {1e-7f, " .0000001"},     // seven places after the point: still fixed
      {1e-8f, " 1E-08"},        // eight would be needed
      {1.5e-7f, " 1.5E-07"},    // 1 leading zero run of 6 + 2 digits = 8
      {0.000123f, " .000123"},  // 3 zeros + 3 digits = 6
      {0.0001234567f, " 1.234567E-04"},
      {-2.5e-9f, "-2.5E-09"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SingleToText(c.value), c.text);
  }
}

// These values must leave before the digits are taken: std::to_chars writes letters for them,
// which FromScientific would collect as if they were digits.
TEST(SingleToText, NonFiniteValuesFromDamagedBytesDoNotCrash) {
  EXPECT_EQ(SingleToText(std::numeric_limits<float>::infinity()), " INF");
  EXPECT_EQ(SingleToText(-std::numeric_limits<float>::infinity()), "-INF");
  EXPECT_EQ(SingleToText(std::numeric_limits<float>::quiet_NaN()), " NAN");
}

struct DoubleCase {
  double value;
  const char* text;
};

// The same two limits as for a single, with 16 in place of 7: 1e-16 needs 16 places and stays
// fixed, 1e-17 needs 17. The sum 0.1 + 0.2 has 17 shortest digits; the last, 4, is dropped and the
// zeros before it go too, leaving 3.
TEST(DoubleToText, FormsAndBoundaries) {
  const DoubleCase cases[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {1001.0, " 1001"},
      {-2.5, "-2.5"},
      {0.075, " .075"},
      {0.1, " .1"},
      {0.1 + 0.2, " .3"},             // .30000000000000004 rounded to 16 digits
      {1.0000000000000002, " 1"},     // 17th digit dropped
      {9.9999999, " 9.9999999"},      // a double keeps what a single would round
      {5551234567.0, " 5551234567"},  // telephone number
      {12312024.0, " 12312024"},      // date number
      {1234567890123456.0, " 1234567890123456"},
      {1e15, " 1000000000000000"},
      {1e16, " 1D+16"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {1e-16, " .0000000000000001"},
      {1e-17, " 1D-17"},
      {1.5e300, " 1.5D+300"},
      {-1e-300, "-1D-300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DoubleToText(c.value), c.text);
  }
}

// ---------------------------------------------------------------------------------------------
// Text to number

struct ValueCase {
  const char* text;
  double value;
};

// Blanks are skipped even between digits, so \"+ 4 5\" is 45. An exponent letter with no digits
// after it adds nothing: \"12E\" is 12. A second point or a later sign ends the number.
TEST(TextToNumber, ReadsUntilTheFirstCharacterThatDoesNotFit) {
  const ValueCase cases[] = {
      {" 1001", 1001},    {"(615", 0},     {"12AB", 12},       {"", 0},
      {"ABC", 0},         {"-3", -3},      {"+ 4 5", 45},      {"\t7\n", 7},
      {"1 . 5 e 2", 150}, {"1.5E3", 1500}, {"1.5D-2", 0.015},  {"2d+1", 20},
      {"1.2.3", 1.2},     {"-.5", -0.5},   {".", 0},           {"-", 0},
      {"12E", 12},        {"1E+", 1},      {"1E0000002", 100}, {"5-3", 5},
      {"1,5", 1},         {"$5", 0},       {"1E-400", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value);
  }
}

// On a range error ScanNumber adds its rough magnitude to the exponent to choose between infinity
// and zero. \"0.0001E-330\" gives -3 - 330, below zero, hence 0. \"0E999\" has a positive sum but
// no nonzero digit, so it must not become infinity.
TEST(TextToNumber, OutOfRangeExponentsSaturate) {
  EXPECT_EQ(TextToNumber("1E400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("-1D99999999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("0.0001E-330"), 0.0);
  EXPECT_EQ(TextToNumber("0E999"), 0.0);
}

TEST(TextToNumber, DecimalPointDoesNotDependOnTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  std::string saved = old ? old : "C";
  // When both calls fail the locale is unchanged, so skipping here leaves nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  double value = TextToNumber("1.5");
  std::optional<double> parsed = ParseNumber("2.25");
  // Restored before the checks, so that neither they nor later tests run under the decimal comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_DOUBLE_EQ(value, 1.5);
  EXPECT_EQ(parsed, 2.25);
}

struct ParseCase {
  const char* text;
  std::optional<double> value;
};

// Unlike TextToNumber, leftovers after the number reject the text: \"12AB\" stops at A and gives
// nothing, not 12. Blanks inside are still skipped, so \"1 2\" is 12.
TEST(ParseNumber, WholeTextMustBeOneNumber) {
  const ParseCase cases[] = {
      {" 12.5 ", 12.5},     {"1 2", 12},
      {"1.5D2", 150},       {"7\t", 7},
      {"-0.25", -0.25},     {"12AB", std::nullopt},
      {"", std::nullopt},   {"-", std::nullopt},
      {".", std::nullopt},  {"(615", std::nullopt},
      {"5-", std::nullopt}, {"1.2.3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumber(c.text), c.value);
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures

struct PictureCase {
  const char* picture;
  // Numbers are written as doubles, since the variant does not accept an int: that conversion
  // counts as narrowing.
  std::vector<PictureValue> values;
  const char* text;
};

void ExpectPictures(const std::vector<PictureCase>& cases) {
  for (const auto& c : cases) {
    // Failures are reported at the shared check below whichever test called it; the picture tells
    // the cases apart.
    SCOPED_TRACE(std::string("picture \"") + c.picture + "\"");
    EXPECT_EQ(FormatPicture(c.picture, c.values), c.text);
  }
}

// A pass that used no field must end the output even with values left: it consumes none, so
// repeating the picture would never finish.
TEST(FormatPicture, LiteralCharactersPrintAsTheyStand) {
  ExpectPictures({
      {"PRICE IS ", {1.0}, "PRICE IS "},  // no field: printed once, values unused
      {"1 - ", {}, "1 - "},
      {"NO. ##", {5.0}, "NO.  5"},  // a point not followed by "#" is literal
      {"##.", {5.0}, " 5."},
      {"$###", {5.0}, "$  5"},    // a single "$" is literal
      {"\\ AB", {"X"}, "\\ AB"},  // a backslash with no partner is literal
  });
}

// The width counts both backslashes, which are doubled in these literals: the first picture is a
// backslash, two blanks and a backslash, four wide.
TEST(FormatPicture, TextFields) {
  ExpectPictures({
      {"\\  \\", {"ABCDEF"}, "ABCD"},
      {"\\  \\", {"AB"}, "AB  "},
      {"\\  \\", {""}, "    "},
      {"\\\\", {"XYZ"}, "XY"},
      {"[\\    \\]", {"ABC"}, "[ABC   ]"},
      {"\\   \\\\\\\\   \\", {"LO", "-", "HI"}, "LO   - HI   "},  // 5, 2 and 5 wide
  });
}

// 5551234560 also fits a single exactly, whose shortest digits would print 5551234600;
// CameFromSingle turns whole numbers away to prevent that. A field with no \"#\" before the point
// shows no zero there.
TEST(FormatPicture, NumericFields) {
  ExpectPictures({
      {"$#####.##", {12.5}, "$   12.50"},
      {"TOTAL SALE    $####.##", {1234.5}, "TOTAL SALE    $1234.50"},
      {"##.##", {-0.5}, "-0.50"},
      {"##.##", {0.5}, " 0.50"},
      {".##", {0.5}, ".50"},
      {"###", {0.0}, "  0"},
      {"###", {-0.0}, "  0"},
      {"###", {0.4}, "  0"},
      {"###", {-5.0}, " -5"},
      {"###", {-99.0}, "-99"},
      {"#######", {42.0}, "     42"},
      {"####.####", {3.14159}, "   3.1416"},
      {"##########", {5551234560.0}, "5551234560"},  // whole doubles keep every digit
  });
}

// 9.96 keeps two digits, and the carry through both nines puts a 1 in front and moves the point
// from 1 to 2, giving 10.0. For -0.004 no digit is kept, and empty digits suppress the minus.
TEST(FormatPicture, RoundsHalfAwayFromZeroOnTheShownDigits) {
  ExpectPictures({
      {"#.##", {2.675}, "2.68"},
      {"#.##", {static_cast<double>(2.675f)}, "2.68"},  // 2.67499995 in binary
      {"##.##", {-2.675}, "-2.68"},
      {"#.##", {1.005}, "1.01"},
      {"#.##", {1.004}, "1.00"},
      {"#.##", {-0.004}, "0.00"},  // rounds to zero: no minus
      {"##.#", {9.96}, "10.0"},
      {"#.##########", {static_cast<double>(0.1f)}, "0.1000000000"},
      {"###", {2.5}, "  3"},
      {"###", {-2.5}, " -3"},
  });
}

// Both dollar signs count towards the width, so \"$$####.##\" is nine wide; one place holds the
// printed sign and the other can hold a digit or a minus.
TEST(FormatPicture, FloatingDollar) {
  ExpectPictures({
      {"$$####.##", {7.0}, "    $7.00"},
      {"TOTAL SALE    $$####.##", {1234.5}, "TOTAL SALE     $1234.50"},
      {"$$####.##", {-7.0}, "   -$7.00"},
      {"$$##", {5.0}, "  $5"},
      {"$$$##", {5.0}, "$  $5"},  // the first "$" is literal
      {"$$.##", {0.25}, " $.25"},
  });
}

// The minus takes a place too: \"-100\" needs four and the field has three. NAN would fit three
// places, yet a value that is not finite gets the percent sign at any width.
TEST(FormatPicture, OverflowShowsPercentAndTheWholeValue) {
  ExpectPictures({
      {"$#####.##", {123456.0}, "$%123456.00"},
      {"###", {1234.0}, "%1234"},
      {"###", {-100.0}, "%-100"},
      {"##", {99.5}, "%100"},  // overflow caused by the rounding carry
      {".##", {-0.5}, "%-.50"},
      {".##", {5.5}, "%5.50"},
      {"$$####.##", {123456.0}, "%$123456.00"},
      {"###", {1e20}, "%100000000000000000000"},
      {"###", {std::nan("")}, "%NAN"},
  });
}

// Literals before a field without a value are still printed: the \"CD\" row ends with its two
// padding blanks and the blank between the fields.
TEST(FormatPicture, SeveralFieldsTakeValuesInOrderAndRestart) {
  ExpectPictures({
      {"## ", {1.0, 2.0, 3.0}, " 1  2  3 "},
      {"A## B##", {1.0}, "A 1 B"},  // stops at the field without a value
      {"TOTAL ##", {}, "TOTAL "},
      {"\\  \\ ##", {"AB", 3.0}, "AB    3"},
      {"\\  \\ ##", {"AB", 3.0, "CD"}, "AB    3CD   "},
      {"HELLO", {1.0, 2.0}, "HELLO"},
      {"\\      \\ \\    \\ 1 - \\\\ ###",
       {"A-100", "WIDGET", "-", 12.0},
       "A-100    WIDGET 1 - -   12"},
  });
}

// Text fields cut a number without a percent sign: \" 1234567\" in four places is \" 123\". Text
// in a numeric field is neither cut nor padded.
TEST(FormatPicture, ValueOfTheOtherKind) {
  ExpectPictures({
      {"\\      \\", {12.5}, " 12.5   "},
      {"\\      \\", {static_cast<double>(0.1f)}, " .1     "},
      {"\\  \\", {1234567.0}, " 123"},
      {"###", {"AB"}, "AB"},
      {"[###]", {"ABCDE"}, "[ABCDE]"},
  });
}

// This overload passes a span of one value to the other, so widths and rounding are the same.
TEST(FormatPicture, OneValueOverload) {
  EXPECT_EQ(FormatPicture("$#####.##", PictureValue{12.5}), "$   12.50");
  EXPECT_EQ(FormatPicture("\\  \\", PictureValue{std::string("ABCDEF")}), "ABCD");
}

}  // namespace
}  // namespace shelfward
