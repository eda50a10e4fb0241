// The journal's format (store/journal.h writes and reads it; store/operation.h says when).
//
// Format (every number little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       8     "SWJOURNL"
//   8       4     format version, 3 (2 is read too: its entries' check has one lane, below)
//   12      4     generation: 1 for a new journal, one more each time it starts over
//   16      ...   entries, one after the other, each:
//     0       1     kind: 'W' new bytes of a record file; 'S' a settings file's new content;
//                   'C' the end of one operation's entries
//     1       2     length n of the file name ('C': 0)
//     3       n     file name in the data folder (a plain name: no folder part)
//     3+n     8     'W': byte offset of the new bytes; 'C': the operation's entries before it
//     11+n    4     length m of the data
//     15+n    m     data: 'W' the new bytes, 'S' the new content, 'C' none
//     15+n+m  4     JournalCheck of the entry's bytes 0 to 15+n+m-1
//
// A journal that ends in zeros (written ahead, not yet used) ends its entries there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace shelfward {

// The journal's name in the data folder.
inline constexpr std::string_view kJournalName = "SHELFWARD.JNL";

inline constexpr std::array<std::uint8_t, 8> kJournalMagic{'S', 'W', 'J', 'O', 'U', 'R', 'N', 'L'};
inline constexpr std::size_t kJournalHeaderSize = 16;
inline constexpr std::uint32_t kJournalVersion = 3;  // new bytes journalled at commit
// The earliest version a start still completes: a journal an earlier program left.
inline constexpr std::uint32_t kOldestJournalVersion = 2;
// The bytes of an entry besides its name and data: kind, name length, offset, data length, check.
inline constexpr std::size_t kJournalEntryOverhead = 1 + 2 + 8 + 4 + 4;
// The journal is written ahead in zeros in steps of at least this (so a new journal's first
// flush, at a till's start, carries no more). Once its operations fill what it
// holds ahead it grows (its zeros ahead doubled, while the disk has room for as much again) up
// to kJournalStartOver; past that, or without the room, it starts over (a checkpoint and a new
// generation). Operations that journal a megabyte each (the shift of a packed index on a large
// shop) then share one checkpoint between many of them.
inline constexpr std::uint64_t kJournalAhead = std::uint64_t{64} << 10;
inline constexpr std::uint64_t kJournalStartOver = std::uint64_t{16} << 20;
// Bounds a journal entry is checked against: an offset in a file, one operation's entries.
inline constexpr std::uint64_t kMostFileBytes = std::uint64_t{1} << 40;
inline constexpr std::uint64_t kMostEntryBytes = std::uint64_t{1} << 31;
// No file of an installation has a longer name.
inline constexpr std::size_t kMostNameBytes = 64;

// A name the journal may hold: a file directly in the data folder.
inline bool PlainName(std::string_view name) {
  return !name.empty() && name.size() <= kMostNameBytes && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The check of a journal entry, in lanes of FNV-1a's 64-bit step: lane j starts as the offset
// basis xored with the journal's generation and with j shifted up by 32, times the prime; the
// bytes, taken as little-endian 8-byte words (the last one filled up with zeros), step lane k mod
// L with word k. Then lane 0 takes each next lane in the same step, then the bytes' number, and
// is folded to 32 bits (the two halves xored). L is 4 in version 3 (four independent chains of
// multiplications run side by side, so a megabyte is checked in a quarter of the time) and 1 in
// version 2.
inline constexpr std::size_t JournalCheckLanes(std::uint32_t version) {
  return version >= 3 ? 4 : 1;
}
std::uint32_t JournalCheck(std::uint32_t generation, std::span<const std::uint8_t> bytes,
                           std::uint32_t version = kJournalVersion);

}  // namespace shelfward
