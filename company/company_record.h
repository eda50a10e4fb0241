// COMPANY.DAT: fixed 140-byte records; only record 1 is used. It holds the shop's name and
// address shown and printed at the head of the invoices; the editor `firmcard` keeps it.
//
//   OFFSET  WIDTH  FIELD           CONTENT
//        0      1  CompanyFlag     not shown or changed by firmcard; written back as read
//        1     50  CompanyName     left-justified, blank-padded, cut to the width
//       51     25  CompanyStreet   street address
//       76     20  CompanyCity     city
//       96     20  CompanyState    state
//      116     10  CompanyZip      ZIP code
//      126     14  CompanyPhone    telephone number
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/bytes.h"

namespace shelfward {

inline constexpr std::string_view kCompanyFileName = "COMPANY.DAT";

struct CompanyRecord : FixedRecord<140> {
  static constexpr std::size_t kFlagOffset = 0;
  static constexpr std::size_t kNameOffset = 1, kNameWidth = 50;
  static constexpr std::size_t kStreetOffset = 51, kStreetWidth = 25;
  static constexpr std::size_t kCityOffset = 76, kCityWidth = 20;
  static constexpr std::size_t kStateOffset = 96, kStateWidth = 20;
  static constexpr std::size_t kZipOffset = 116, kZipWidth = 10;
  static constexpr std::size_t kPhoneOffset = 126, kPhoneWidth = 14;
  static_assert(kPhoneOffset + kPhoneWidth == kLength);

  // The record of a company not yet set: all 140 bytes blank, CompanyFlag included (so a
  // blank company name makes the point of sale use its placeholders).
  static CompanyRecord Empty() {
    CompanyRecord r;
    r.bytes.fill(' ');
    return r;
  }

  std::uint8_t CompanyFlag() const { return GetByte(span(), kFlagOffset); }
  void SetCompanyFlag(std::uint8_t v) { PutByte(span(), kFlagOffset, v); }

  // Each text getter returns the field's full width, trailing blanks included.
  std::string CompanyName() const { return GetText(span(), kNameOffset, kNameWidth); }
  void SetCompanyName(std::string_view v) { PutText(span(), kNameOffset, kNameWidth, v); }
  std::string CompanyStreet() const { return GetText(span(), kStreetOffset, kStreetWidth); }
  void SetCompanyStreet(std::string_view v) { PutText(span(), kStreetOffset, kStreetWidth, v); }
  std::string CompanyCity() const { return GetText(span(), kCityOffset, kCityWidth); }
  void SetCompanyCity(std::string_view v) { PutText(span(), kCityOffset, kCityWidth, v); }
  std::string CompanyState() const { return GetText(span(), kStateOffset, kStateWidth); }
  void SetCompanyState(std::string_view v) { PutText(span(), kStateOffset, kStateWidth, v); }
  std::string CompanyZip() const { return GetText(span(), kZipOffset, kZipWidth); }
  void SetCompanyZip(std::string_view v) { PutText(span(), kZipOffset, kZipWidth, v); }
  std::string CompanyPhone() const { return GetText(span(), kPhoneOffset, kPhoneWidth); }
  void SetCompanyPhone(std::string_view v) { PutText(span(), kPhoneOffset, kPhoneWidth, v); }
};

}  // namespace shelfward
