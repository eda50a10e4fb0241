#include "values/cp437.h"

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
  if (it == kFromUnicode.end() || it->first != cp) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, std::uint8_t code) {
  // Every glyph of the table lies in the Basic Multilingual Plane: three bytes at most.
  const char32_t c = code == 0 ? U' ' : kToUnicode[code];
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace shelfward::cp437
