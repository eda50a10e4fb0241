/*
 * Checks the two directions of the code table against each other over all 256 codes, then pins
 * chosen glyphs to literal code points, because a round trip alone would still pass with two
 * glyphs swapped.
 */
#include "values/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace shelfward {
namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = cp437::ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " shares its glyph";
    EXPECT_GE(cp, 0x20u) << "code " << code << " would reach the terminal as a control";
    // Covers the control characters above the printable ASCII range; 0xA0, the glyph of code 255,
    // lies just past them and passes.
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << "code " << code;
    EXPECT_EQ(cp437::FromUnicode(cp), code);
  }
}

TEST(Cp437, Glyphs) {
  struct Case {
    int code;
    char32_t cp;
  };
  const Case cases[] = {
      {0, 0x2007},   // blank cell
      {1, 0x263A},   // face
      {15, 0x263C},  // sun
      {31, 0x25BC},  {32, ' '},     {65, 'A'},     {126, '~'},    {127, 0x2302}, {128, 0x00C7},
      {130, 0x00E9}, {156, 0x00A3}, {176, 0x2591}, {179, 0x2502}, {187, 0x2557}, {188, 0x255D},
      {196, 0x2500}, {200, 0x255A}, {201, 0x2554}, {205, 0x2550}, {216, 0x256A}, {218, 0x250C},
      {219, 0x2588}, {225, 0x00DF}, {227, 0x03C0}, {248, 0x00B0}, {254, 0x25A0}, {255, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437::ToUnicode(static_cast<std::uint8_t>(c.code)), c.cp) << "code " << c.code;
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
  // 0x10FFFF lies beyond the last sorted entry, so the search ends at end(); 0x0000 lands on the
  // first entry, 0x20, and fails the equality check.
  for (char32_t cp : {char32_t{0x0000}, char32_t{0x000A}, char32_t{0x0080}, char32_t{0x20AC},
                      char32_t{0x00E3}, char32_t{0x1F600}, char32_t{0x10FFFF}})
    EXPECT_FALSE(cp437::FromUnicode(cp)) << std::hex << static_cast<std::uint32_t>(cp);
}

}  // namespace
}  // namespace shelfward
