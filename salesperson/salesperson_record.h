// SALESMAN.DAT: fixed 101-byte records; record n holds sales person number n (1 to
// SalespersonSlots). The editor `reproll` keeps the file; the point of sale only reads it.
//
//   OFFSET  WIDTH  FIELD               CONTENT
//        0      1  SalespersonStatus   0 = number in use, 255 = free (never used or deleted);
//                                      any other value is neither and is left alone
//        1     99  SalespersonName     left-justified, blank-padded; all blanks when free
//      100      1  (unused)            read by nobody; written as a blank
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/bytes.h"

namespace shelfward {

inline constexpr std::string_view kSalespersonFileName = "SALESMAN.DAT";

// What a record's status byte says about its number.
enum class SalespersonState { InUse, Free, Neither };

struct SalespersonRecord : FixedRecord<101> {
  static constexpr std::size_t kStatusOffset = 0;
  static constexpr std::size_t kNameOffset = 1;
  static constexpr std::size_t kNameWidth = 99;
  static constexpr std::size_t kUnusedOffset = 100;
  static constexpr std::size_t kUnusedWidth = 1;
  static_assert(kUnusedOffset + kUnusedWidth == kLength);
  static_assert(kNameOffset + kNameWidth == kUnusedOffset);

  static constexpr std::uint8_t kInUse = 0;
  static constexpr std::uint8_t kFree = 255;

  // A free number: status 255, blank name, blank last byte.
  static SalespersonRecord Empty() {
    SalespersonRecord r;
    r.bytes.fill(' ');
    r.SetSalespersonStatus(kFree);
    return r;
  }
  // A number in use with the given name (cut to 99 characters); the last byte blank.
  static SalespersonRecord InUse(std::string_view name) {
    SalespersonRecord r = Empty();
    r.SetSalespersonStatus(kInUse);
    r.SetSalespersonName(name);
    return r;
  }

  std::uint8_t SalespersonStatus() const { return GetByte(span(), kStatusOffset); }
  void SetSalespersonStatus(std::uint8_t v) { PutByte(span(), kStatusOffset, v); }
  // All 99 characters as stored, trailing blanks included.
  std::string SalespersonName() const { return GetText(span(), kNameOffset, kNameWidth); }
  void SetSalespersonName(std::string_view v) { PutText(span(), kNameOffset, kNameWidth, v); }

  SalespersonState State() const {
    switch (SalespersonStatus()) {
      case kInUse:
        return SalespersonState::InUse;
      case kFree:
        return SalespersonState::Free;
      default:
        return SalespersonState::Neither;
    }
  }
};

}  // namespace shelfward
