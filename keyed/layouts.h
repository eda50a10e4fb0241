// Where the chain fields of the five keyed files lie, how their links are encoded and what their
// empty-slot image is: the only place in keyed/ that knows record offsets. The record types
// themselves (customers/, stock/) build on keyed/, so the operations here work on raw bytes.
//
//   FILE          LENGTH  KIND    STATUS  NEXT F/L  PREV F/L  HOMESLOT  LINKS
//   CUSTOMER.DAT     102  hashed       0     1 / 2     6 / 7        16  int16 + two blanks
//   STOCK.DAT        140  hashed       0 101 / 102 106 / 107       111  single
//   PURCHASE.DAT      67  owned        0     1 / 2     6 / 7         -  single
//   LOCATE.DAT        75  owned        0     1 / 2     6 / 7         -  long
//   UNIT.DAT          34  owned        0     1 / 2     6 / 7         -  single
//
// Flags are one byte: 254 means free / none, any other value means used / present. HomeSlot is
// encoded like the file's links. A single link names the record it rounds to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/bytes.h"

namespace shelfward {

inline constexpr std::uint8_t kChainFree = 254;  // Status free; a flag's "none"
inline constexpr std::uint8_t kChainUsed = 0;    // Status in use; a flag's "present"

enum class LinkForm {
  Int16Field,  // 16-bit integer in the first two bytes of a 4-byte field, then two blanks
  Single,      // IEEE single holding a whole number
  Long,        // 32-bit integer
};

// A run of equal bytes in an empty-slot image.
struct ByteRun {
  std::size_t offset;
  std::size_t width;
  std::uint8_t value;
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
  // Empty-slot image: every byte `empty_fill`, then the runs on top.
  std::uint8_t empty_fill;
  std::span<const ByteRun> empty_runs;
};

// --- CUSTOMER.DAT: the key fields and the chain description.
namespace customer_layout {
inline constexpr std::size_t kLength = 102;
inline constexpr std::size_t kSpareFlag = 11, kSpareLink = 12;
inline constexpr std::size_t kLastName = 20, kLastNameWidth = 15;
inline constexpr std::size_t kFirstName = 35, kFirstNameWidth = 15;
inline constexpr std::size_t kPhone = 94;  // IEEE double
inline constexpr ByteRun kEmptyRuns[] = {
    {0, 1, kChainFree},  {1, 1, kChainFree}, {2, 2, 0},  {6, 1, kChainFree}, {7, 2, 0},
    {11, 1, kChainFree}, {12, 2, 0},         {16, 2, 0}, {kPhone, 8, 0},
};
}  // namespace customer_layout

inline constexpr ChainLayout kCustomerChain{
    .file_name = "CUSTOMER.DAT",
    .record_length = customer_layout::kLength,
    .status = 0,
    .next_flag = 1,
    .next_link = 2,
    .prev_flag = 6,
    .prev_link = 7,
    .home_slot = 16,
    .links = LinkForm::Int16Field,
    .empty_fill = ' ',
    .empty_runs = customer_layout::kEmptyRuns,
};

// --- STOCK.DAT: the key field, the owner fields of the owned chains, the chain description.
namespace stock_layout {
inline constexpr std::size_t kLength = 140;
inline constexpr std::size_t kStockNumber = 80, kStockNumberWidth = 20;
inline constexpr std::size_t kPurchaseFlag = 115, kPurchaseHead = 116;  // head: single
inline constexpr std::size_t kLocationFlag = 120, kLocationHead = 121;  // head: single
inline constexpr std::size_t kAssemblyFlag = 135, kComponentHead = 136;
// Zero throughout, blank text (Description, UnitCode, Taxable; StockNumber, BreakCount), every
// flag 254 (Status, the chain flags, the three owner flags and the two reserved ones).
inline constexpr ByteRun kEmptyRuns[] = {
    {0, 1, kChainFree},   {1, 27, ' '},         {kStockNumber, 21, ' '}, {101, 1, kChainFree},
    {106, 1, kChainFree}, {115, 1, kChainFree}, {120, 1, kChainFree},    {125, 1, kChainFree},
    {130, 1, kChainFree}, {135, 1, kChainFree},
};
}  // namespace stock_layout

inline constexpr ChainLayout kStockChain{
    .file_name = "STOCK.DAT",
    .record_length = stock_layout::kLength,
    .status = 0,
    .next_flag = 101,
    .next_link = 102,
    .prev_flag = 106,
    .prev_link = 107,
    .home_slot = 111,
    .links = LinkForm::Single,
    .empty_fill = 0,
    .empty_runs = stock_layout::kEmptyRuns,
};

// --- PURCHASE.DAT: zero throughout, the flags 254, StockNumber (11, 20) blank.
namespace purchase_layout {
inline constexpr std::size_t kLength = 67;
inline constexpr ByteRun kEmptyRuns[] = {
    {0, 1, kChainFree}, {1, 1, kChainFree}, {6, 1, kChainFree}, {11, 20, ' '}};
}  // namespace purchase_layout

inline constexpr ChainLayout kPurchaseChain{
    .file_name = "PURCHASE.DAT",
    .record_length = purchase_layout::kLength,
    .status = 0,
    .next_flag = 1,
    .next_link = 2,
    .prev_flag = 6,
    .prev_link = 7,
    .home_slot = std::nullopt,
    .links = LinkForm::Single,
    .empty_fill = 0,
    .empty_runs = purchase_layout::kEmptyRuns,
};

// --- LOCATE.DAT: zero throughout, the flags and the five reserved flags 254, StockNumber
// (11, 20) and LocationText (31, 15) blank.
namespace location_layout {
inline constexpr std::size_t kLength = 75;
inline constexpr ByteRun kEmptyRuns[] = {
    {0, 1, kChainFree},  {1, 1, kChainFree},  {6, 1, kChainFree},
    {11, 35, ' '},       {50, 1, kChainFree}, {55, 1, kChainFree},
    {60, 1, kChainFree}, {65, 1, kChainFree}, {70, 1, kChainFree},
};
}  // namespace location_layout

inline constexpr ChainLayout kLocationChain{
    .file_name = "LOCATE.DAT",
    .record_length = location_layout::kLength,
    .status = 0,
    .next_flag = 1,
    .next_link = 2,
    .prev_flag = 6,
    .prev_link = 7,
    .home_slot = std::nullopt,
    .links = LinkForm::Long,
    .empty_fill = 0,
    .empty_runs = location_layout::kEmptyRuns,
};

// --- UNIT.DAT: zero throughout, the flags 254, ComponentNumber (11, 15) blank.
namespace component_layout {
inline constexpr std::size_t kLength = 34;
inline constexpr ByteRun kEmptyRuns[] = {
    {0, 1, kChainFree}, {1, 1, kChainFree}, {6, 1, kChainFree}, {11, 15, ' '}};
}  // namespace component_layout

inline constexpr ChainLayout kComponentChain{
    .file_name = "UNIT.DAT",
    .record_length = component_layout::kLength,
    .status = 0,
    .next_flag = 1,
    .next_link = 2,
    .prev_flag = 6,
    .prev_link = 7,
    .home_slot = std::nullopt,
    .links = LinkForm::Single,
    .empty_fill = 0,
    .empty_runs = component_layout::kEmptyRuns,
};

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
