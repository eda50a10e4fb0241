// Byte forms of values inside record files. Everything is little-endian:
//   integer  16-bit two's complement      long    32-bit two's complement
//   single   IEEE 754 binary32            double  IEEE 754 binary64
//   text     fixed width, left-justified, blank-padded on the right, cut on the right
// A number kept in a wider text field is its binary bytes followed by blanks (an int16 in a
// 4-byte field: two bytes, two blanks; a single in an 8-byte field: four bytes, four blanks);
// readers take the leading bytes.
// Every record layout goes through these helpers; no layout is ever memcpy'd as a struct.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace shelfward {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

inline std::uint8_t GetByte(ConstBytes b, std::size_t off) { return b[off]; }
inline void PutByte(Bytes b, std::size_t off, std::uint8_t v) { b[off] = v; }

inline std::int16_t GetInt16(ConstBytes b, std::size_t off) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8)));
}
inline void PutInt16(Bytes b, std::size_t off, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  b[off] = static_cast<std::uint8_t>(u & 0xFF);
  b[off + 1] = static_cast<std::uint8_t>(u >> 8);
}

// An unsigned number of `width` bytes (1 to 8), the lowest byte first.
inline std::uint64_t GetUnsigned(ConstBytes b, std::size_t off, std::size_t width) {
  std::uint64_t u = 0;
  for (std::size_t i = width; i-- > 0;) u = (u << 8) | b[off + i];
  return u;
}
inline void PutUnsigned(Bytes b, std::size_t off, std::size_t width, std::uint64_t u) {
  for (std::size_t i = 0; i < width; ++i)
    b[off + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

inline std::int32_t GetInt32(ConstBytes b, std::size_t off) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetUnsigned(b, off, 4)));
}
inline void PutInt32(Bytes b, std::size_t off, std::int32_t v) {
  PutUnsigned(b, off, 4, static_cast<std::uint32_t>(v));
}

inline float GetSingle(ConstBytes b, std::size_t off) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(GetInt32(b, off)));
}
inline void PutSingle(Bytes b, std::size_t off, float v) {
  PutInt32(b, off, static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

inline double GetDouble(ConstBytes b, std::size_t off) {
  return std::bit_cast<double>(GetUnsigned(b, off, 8));
}
inline void PutDouble(Bytes b, std::size_t off, double v) {
  PutUnsigned(b, off, 8, std::bit_cast<std::uint64_t>(v));
}

// Text field: exactly `width` bytes as stored (blanks included).
inline std::string GetText(ConstBytes b, std::size_t off, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(b.data() + off), width);
}
// Left-justified, blank-padded, cut to `width`.
inline void PutText(Bytes b, std::size_t off, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i)
    b[off + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
}

// An int16 in a 4-byte field: two bytes, then two blanks. Read from the first two bytes.
inline std::int16_t GetInt16Field(ConstBytes b, std::size_t off) { return GetInt16(b, off); }
inline void PutInt16Field(Bytes b, std::size_t off, std::int16_t v) {
  PutInt16(b, off, v);
  b[off + 2] = ' ';
  b[off + 3] = ' ';
}

// A single in an 8-byte field: four bytes, then four blanks. Read from the first four bytes.
inline float GetSingleField8(ConstBytes b, std::size_t off) { return GetSingle(b, off); }
inline void PutSingleField8(Bytes b, std::size_t off, float v) {
  PutSingle(b, off, v);
  for (std::size_t i = 4; i < 8; ++i) b[off + i] = ' ';
}

// Base of every record layout: a fixed array of bytes. Derived types add named accessors at
// their offsets and a named constructor for their empty image.
template <std::size_t N>
struct FixedRecord {
  static constexpr std::size_t kLength = N;
  std::array<std::uint8_t, N> bytes{};

  Bytes span() { return bytes; }
  ConstBytes span() const { return bytes; }
  friend bool operator==(const FixedRecord&, const FixedRecord&) = default;
};

// The record number a link or slot stored as a single names: rounded to the nearest whole
// number (halves to even). A value that can name no record (negative, not finite, beyond 32
// bits) gives -1, which every range check rejects.
inline std::int64_t RecordNumberOf(float link) {
  if (!std::isfinite(link) || link < -0.5f || link > 2147483647.0f) return -1;
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(link)));
}

// Trailing blanks removed (the stored form of a text field shown or compared without them).
inline std::string TrimRight(std::string_view s) {
  auto end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}
// Leading and trailing blanks removed.
inline std::string Trim(std::string_view s) {
  auto begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::string();
  auto end = s.find_last_not_of(' ');
  return std::string(s.substr(begin, end - begin + 1));
}
inline std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace shelfward
