// The chain description of a keyed file: where its chain fields lie, how its links are encoded
// and what its empty-slot image is. The scheme knows no file: each record's owner (customers/,
// stock/) builds its file's description from its record type with DescribeChain.
//
// Flags are one byte: 254 means free / none, any other value means used / present. HomeSlot is
// encoded like the file's links. A single link names the record it rounds to (RecordNumberOf).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "values/bytes.h"

namespace shelfward {

inline constexpr std::uint8_t kChainFree = 254;  // Status free; a flag's "none"
inline constexpr std::uint8_t kChainUsed = 0;    // Status in use; a flag's "present"

enum class LinkForm {
  Int16Field,  // 16-bit integer in the first two bytes of a 4-byte field, then two blanks
  Single,      // IEEE single holding a whole number
  Long,        // 32-bit integer
};

// The chain description of one keyed file.
struct ChainLayout {
  std::string_view file_name;
  std::size_t record_length;
  std::size_t status;
  std::size_t next_flag;
  std::size_t next_link;
  std::size_t prev_flag;
  std::size_t prev_link;
  std::optional<std::size_t> home_slot;  // hashed files only
  LinkForm links;
  // Writes the record type's empty-slot image over `out` (record_length bytes).
  void (*write_empty)(Bytes out);
};

// The description of a file of records of type R: the chain offsets are R's own constants
// (kLength, kStatus, kNextFlag, kNextLink, kPrevFlag, kPrevLink) and the empty image is
// R::Empty(). `home_slot` is R::kHomeSlot for a hashed file, nothing for an owned chain.
template <class R>
constexpr ChainLayout DescribeChain(std::string_view file_name, LinkForm links,
                                    std::optional<std::size_t> home_slot = std::nullopt) {
  return ChainLayout{
      .file_name = file_name,
      .record_length = R::kLength,
      .status = R::kStatus,
      .next_flag = R::kNextFlag,
      .next_link = R::kNextLink,
      .prev_flag = R::kPrevFlag,
      .prev_link = R::kPrevLink,
      .home_slot = home_slot,
      .links = links,
      .write_empty =
          [](Bytes out) {
            const R empty = R::Empty();
            std::copy(empty.bytes.begin(), empty.bytes.end(), out.begin());
          },
  };
}

// The empty-slot image of a file, written over `out` (the record length) or returned.
void WriteEmptyImage(const ChainLayout& layout, Bytes out);
std::vector<std::uint8_t> EmptyImage(const ChainLayout& layout);

// A link field (or HomeSlot) as a record number. A value that names no record (a negative
// int16 or long, a single that is not finite or beyond 32 bits) gives -1, which every range
// check rejects. Singles round to the nearest whole number, halves to even.
std::int64_t GetLink(const ChainLayout& layout, ConstBytes record, std::size_t offset);
// Writes a record number (0 for none) in the file's link form.
void PutLink(const ChainLayout& layout, Bytes record, std::size_t offset, std::int64_t value);

}  // namespace shelfward
