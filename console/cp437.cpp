/*
 * Maps a Unicode code point back to its code page 437 byte by binary search in a table built,
 * sorted and checked at compile time.
 */
#include "console/cp437.h"

#include <algorithm>
#include <utility>

namespace shelfward::cp437 {
namespace {

// The table turned round: (code point, code) sorted by code point, searched by halving.
constexpr auto kFromUnicode = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 256> r{};
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = {kToUnicode[i], static_cast<std::uint8_t>(i)};
  std::sort(r.begin(), r.end());
  return r;
}();

// Sorting puts equal code points side by side, so comparing neighbours finds every duplicate.
constexpr bool OneToOne() {
  for (std::size_t i = 1; i < kFromUnicode.size(); ++i)
    if (kFromUnicode[i - 1].first == kFromUnicode[i].first) return false;
  return true;
}
static_assert(OneToOne(), "two codes share a glyph");

}  // namespace

std::optional<std::uint8_t> FromUnicode(char32_t cp) {
  auto it = std::lower_bound(kFromUnicode.begin(), kFromUnicode.end(), cp,
                             [](const auto& entry, char32_t v) { return entry.first < v; });
  // The search may stop at a larger code point or at the end, so both are ruled out.
  if (it == kFromUnicode.end() || it->first != cp) return std::nullopt;
  return it->second;
}

}  // namespace shelfward::cp437
