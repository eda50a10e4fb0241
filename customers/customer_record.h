// CUSTOMER.DAT: one 102-byte CustomerRecord per slot, slots 1 to CustomerSlots (T). Telephone
// keys have home slots 1..P-1, name keys P..P+INT((P-1)/2) (P = CustomerPrimeSlots); overflow
// members of either kind sit anywhere in 1..T.
//
//   OFFSET  WIDTH  FIELD       CONTENT
//        0      1  Status      254 free, 0 in use
//        1      1  NextFlag    254 tail of its chain, 0 has a successor
//        2      4  NextLink    int16 slot of the successor, then two blanks; 0 when none
//        6      1  PrevFlag    254 head of its chain, 0 has a predecessor
//        7      4  PrevLink    int16 slot of the predecessor, then two blanks; 0 when none
//       11      1  SpareFlag   always 254
//       12      4  SpareLink   always int16 0, then two blanks
//       16      4  HomeSlot    int16 home slot of the record's key, then two blanks
//       20     15  LastName    text
//       35     15  FirstName   first name and middle initial, text
//       50      1  SpareByte   blank when a slot is reserved or freed; carried unchanged otherwise
//       51     18  Street      text
//       69     15  City        text
//       84      5  State       text
//       89      5  ZipCode     text
//       94      8  Phone       IEEE double: aaabbbcccc for (aaa) bbb-cccc; 0 without telephone
//
// Text fields are left-justified, blank-padded and cut to their width.
//
// The six customer index files sit beside it. Each is a file of fixed-length entries: record 1
// is the header, records 2 to P hold entries packed from record 2 upward.
//
//   FILE          LENGTH  ENTRY (offset: width content)                         SORTED   UNSORTED
//   CUSTNAME.INX      46  0:1 status  1:40 text key  41:1 flag  42:4 long slot  "SORTED" "USORT"
//   CUSTCITY.INX      24  0:1 status  1:18 text key  19:1 flag  20:4 long slot  (never)  "USORT"
//   CUSTSTAT.INX      11  0:1 status  1:5 text key    6:1 flag   7:4 long slot  "SORTD"  "USORT"
//   CUSTZIP.INX       18  0:1 status  1:12 text key  13:1 flag  14:4 long slot  "SORTD"  "USORT"
//   CUSTPHON.INX      14  0:1 status  1:8 double key  9:1 flag  10:4 long slot  9999999999  0
//   CUSTREC.INX       10  0:1 status  1:4 long key    5:1 flag   6:4 long slot  0        any other
//
// An entry in use has status 0 and flag 0; a free entry has status 254, a blank (text) or zero
// (number) key, flag 254 and slot 0. The header keeps the marker in the key field and the
// count (record number of the last used entry, 1 when the index is empty) at the slot
// position; its status and flag bytes are not used and are written as 254.
//
// A fresh installation's index: the header with the unsorted marker ("USORT", the number 0,
// and 1 for CUSTREC.INX) and count 1, then P - 1 free entries. The first listing only marks it
// sorted. CUSTREC.INX holds one entry per customer with the key equal to its slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "keyed/chain_header.h"
#include "values/bytes.h"

namespace shelfward {

inline constexpr std::string_view kCustomerFileName = "CUSTOMER.DAT";

struct CustomerRecord : FixedRecord<102>, ChainHeader<CustomerRecord, Int16FieldLinks> {
  static constexpr std::size_t kStatus = 0;
  static constexpr std::size_t kNextFlag = 1;
  static constexpr std::size_t kNextLink = 2;
  static constexpr std::size_t kPrevFlag = 6;
  static constexpr std::size_t kPrevLink = 7;
  static constexpr std::size_t kSpareFlag = 11;
  static constexpr std::size_t kSpareLink = 12;
  static constexpr std::size_t kHomeSlot = 16;
  static constexpr std::size_t kLastName = 20;
  static constexpr std::size_t kLastNameWidth = 15;
  static constexpr std::size_t kFirstName = 35;
  static constexpr std::size_t kFirstNameWidth = 15;
  static constexpr std::size_t kSpareByte = 50;
  static constexpr std::size_t kStreet = 51;
  static constexpr std::size_t kStreetWidth = 18;
  static constexpr std::size_t kCity = 69;
  static constexpr std::size_t kCityWidth = 15;
  static constexpr std::size_t kState = 84;
  static constexpr std::size_t kStateWidth = 5;
  static constexpr std::size_t kZipCode = 89;
  static constexpr std::size_t kZipCodeWidth = 5;
  static constexpr std::size_t kPhone = 94;
  static constexpr std::size_t kPhoneWidth = 8;
  static_assert(kPhone + kPhoneWidth == kLength);

  static constexpr std::uint8_t kFree = 254;  // Status free, flags "none"
  static constexpr std::uint8_t kUsed = 0;    // Status in use, flags "present"

  // The empty-slot image: free, unlinked, every text blank, Phone 0.
  static CustomerRecord Empty() {
    CustomerRecord r;
    r.bytes.fill(' ');
    r.SetStatus(kFree);
    r.SetNextFlag(kFree);
    r.SetNextLink(0);
    r.SetPrevFlag(kFree);
    r.SetPrevLink(0);
    r.SetSpareFlag(kFree);
    r.SetSpareLink(0);
    r.SetHomeSlot(0);
    r.SetPhone(0.0);
    return r;
  }

  std::uint8_t SpareFlag() const { return GetByte(span(), kSpareFlag); }
  void SetSpareFlag(std::uint8_t v) { PutByte(span(), kSpareFlag, v); }
  std::int16_t SpareLink() const { return GetInt16Field(span(), kSpareLink); }
  void SetSpareLink(std::int16_t v) { PutInt16Field(span(), kSpareLink, v); }

  // Text fields as stored, blanks included.
  std::string LastName() const { return GetText(span(), kLastName, kLastNameWidth); }
  void SetLastName(std::string_view v) { PutText(span(), kLastName, kLastNameWidth, v); }
  std::string FirstName() const { return GetText(span(), kFirstName, kFirstNameWidth); }
  void SetFirstName(std::string_view v) { PutText(span(), kFirstName, kFirstNameWidth, v); }
  std::uint8_t SpareByte() const { return GetByte(span(), kSpareByte); }
  void SetSpareByte(std::uint8_t v) { PutByte(span(), kSpareByte, v); }
  std::string Street() const { return GetText(span(), kStreet, kStreetWidth); }
  void SetStreet(std::string_view v) { PutText(span(), kStreet, kStreetWidth, v); }
  std::string City() const { return GetText(span(), kCity, kCityWidth); }
  void SetCity(std::string_view v) { PutText(span(), kCity, kCityWidth, v); }
  std::string State() const { return GetText(span(), kState, kStateWidth); }
  void SetState(std::string_view v) { PutText(span(), kState, kStateWidth, v); }
  std::string ZipCode() const { return GetText(span(), kZipCode, kZipCodeWidth); }
  void SetZipCode(std::string_view v) { PutText(span(), kZipCode, kZipCodeWidth, v); }
  double Phone() const { return GetDouble(span(), kPhone); }
  void SetPhone(double v) { PutDouble(span(), kPhone, v); }

  bool IsFree() const { return Status() == kFree; }
};
static_assert(sizeof(CustomerRecord) == CustomerRecord::kLength);  // the chain header adds no bytes

// ---------------------------------------------------------------------------------------------
// Customer index files.

enum class CustomerIndexKind { Name, City, State, Zip, Phone, Record };

// How an index's key field is held.
enum class IndexKeyForm { Text, Double, Long };

// One index entry (and the header, which shares its layout): status, key, flag, long slot.
template <IndexKeyForm Form, std::size_t KeyWidth>
struct CustomerIndexEntry : FixedRecord<KeyWidth + 6> {
  using Base = FixedRecord<KeyWidth + 6>;
  using KeyType =
      std::conditional_t<Form == IndexKeyForm::Text, std::string,
                         std::conditional_t<Form == IndexKeyForm::Double, double, std::int32_t>>;
  using KeyArg = std::conditional_t<Form == IndexKeyForm::Text, std::string_view, KeyType>;

  static constexpr IndexKeyForm kForm = Form;
  static constexpr std::size_t kStatus = 0;
  static constexpr std::size_t kKey = 1;
  static constexpr std::size_t kKeyWidth = KeyWidth;
  static constexpr std::size_t kFlag = kKey + KeyWidth;
  static constexpr std::size_t kSlot = kFlag + 1;
  static_assert(kSlot + 4 == Base::kLength);

  static constexpr std::uint8_t kFree = 254;
  static constexpr std::uint8_t kUsed = 0;

  // A free entry: status 254, blank or zero key, flag 254, slot 0.
  static CustomerIndexEntry Empty() {
    CustomerIndexEntry e;
    e.bytes.fill(' ');
    e.SetStatus(kFree);
    e.SetFlag(kFree);
    e.SetSlot(0);
    if constexpr (Form != IndexKeyForm::Text) e.SetKey(KeyType{});
    return e;
  }
  // An entry in use for `key` and `slot`.
  static CustomerIndexEntry Used(KeyArg key, std::int32_t slot) {
    CustomerIndexEntry e = Empty();
    e.SetStatus(kUsed);
    e.SetKey(key);
    e.SetFlag(kUsed);
    e.SetSlot(slot);
    return e;
  }
  // A header with `marker` in the key field and `count` at the slot position.
  static CustomerIndexEntry Header(KeyArg marker, std::int32_t count) {
    CustomerIndexEntry e = Empty();
    e.SetKey(marker);
    e.SetCount(count);
    return e;
  }

  std::uint8_t Status() const { return GetByte(this->span(), kStatus); }
  void SetStatus(std::uint8_t v) { PutByte(this->span(), kStatus, v); }
  std::uint8_t Flag() const { return GetByte(this->span(), kFlag); }
  void SetFlag(std::uint8_t v) { PutByte(this->span(), kFlag, v); }
  std::int32_t Slot() const { return GetInt32(this->span(), kSlot); }
  void SetSlot(std::int32_t v) { PutInt32(this->span(), kSlot, v); }
  // The header's count lives at the slot position.
  std::int32_t Count() const { return Slot(); }
  void SetCount(std::int32_t v) { SetSlot(v); }

  // Text keys are returned as stored (all KeyWidth characters).
  KeyType Key() const {
    if constexpr (Form == IndexKeyForm::Text)
      return GetText(this->span(), kKey, KeyWidth);
    else if constexpr (Form == IndexKeyForm::Double)
      return GetDouble(this->span(), kKey);
    else
      return GetInt32(this->span(), kKey);
  }
  void SetKey(KeyArg v) {
    if constexpr (Form == IndexKeyForm::Text)
      PutText(this->span(), kKey, KeyWidth, v);
    else if constexpr (Form == IndexKeyForm::Double)
      PutDouble(this->span(), kKey, v);
    else
      PutInt32(this->span(), kKey, v);
  }

  bool IsFree() const { return Status() == kFree; }
};

using CustomerNameEntry = CustomerIndexEntry<IndexKeyForm::Text, 40>;    // CUSTNAME.INX
using CustomerCityEntry = CustomerIndexEntry<IndexKeyForm::Text, 18>;    // CUSTCITY.INX
using CustomerStateEntry = CustomerIndexEntry<IndexKeyForm::Text, 5>;    // CUSTSTAT.INX
using CustomerZipEntry = CustomerIndexEntry<IndexKeyForm::Text, 12>;     // CUSTZIP.INX
using CustomerPhoneEntry = CustomerIndexEntry<IndexKeyForm::Double, 8>;  // CUSTPHON.INX
using CustomerRecEntry = CustomerIndexEntry<IndexKeyForm::Long, 4>;      // CUSTREC.INX
static_assert(CustomerNameEntry::kLength == 46 && CustomerCityEntry::kLength == 24 &&
              CustomerStateEntry::kLength == 11 && CustomerZipEntry::kLength == 18 &&
              CustomerPhoneEntry::kLength == 14 && CustomerRecEntry::kLength == 10);

// The markers of an index's header. Text markers are compared with blanks trimmed.
struct CustomerIndexInfo {
  CustomerIndexKind kind;
  std::string_view file_name;
  std::size_t record_length;
  IndexKeyForm key_form;
  std::size_t key_width;           // the key starts at offset 1; flag follows it, then the slot
  bool sortable;                   // CUSTCITY.INX is never sorted and has no sorted marker
  std::string_view sorted_text;    // text indexes
  std::string_view unsorted_text;  // text indexes
  double sorted_number;            // CUSTPHON.INX, CUSTREC.INX
  double unsorted_number;          // what an add or removal writes (CUSTREC.INX: any but 0)

  std::size_t FlagOffset() const { return 1 + key_width; }
  std::size_t SlotOffset() const { return 2 + key_width; }
};

inline constexpr std::array<CustomerIndexInfo, 6> kCustomerIndexes{{
    {CustomerIndexKind::Name, "CUSTNAME.INX", 46, IndexKeyForm::Text, 40, true, "SORTED", "USORT",
     0, 0},
    {CustomerIndexKind::City, "CUSTCITY.INX", 24, IndexKeyForm::Text, 18, false, "", "USORT", 0, 0},
    {CustomerIndexKind::State, "CUSTSTAT.INX", 11, IndexKeyForm::Text, 5, true, "SORTD", "USORT", 0,
     0},
    {CustomerIndexKind::Zip, "CUSTZIP.INX", 18, IndexKeyForm::Text, 12, true, "SORTD", "USORT", 0,
     0},
    {CustomerIndexKind::Phone, "CUSTPHON.INX", 14, IndexKeyForm::Double, 8, true, "", "",
     9999999999.0, 0},
    {CustomerIndexKind::Record, "CUSTREC.INX", 10, IndexKeyForm::Long, 4, true, "", "", 0, 1},
}};

inline const CustomerIndexInfo& IndexInfo(CustomerIndexKind kind) {
  return kCustomerIndexes[static_cast<std::size_t>(kind)];
}

// The empty images of an index file as bytes of its record length: the fresh header (unsorted
// marker, count 1) and a free entry. An installation writes the header at record 1 and the free
// entry at records 2 to CustomerPrimeSlots.
inline std::vector<std::uint8_t> EmptyIndexEntryImage(CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  std::vector<std::uint8_t> b(info.record_length, ' ');
  PutByte(b, 0, 254);
  if (info.key_form == IndexKeyForm::Double) PutDouble(b, 1, 0.0);
  if (info.key_form == IndexKeyForm::Long) PutInt32(b, 1, 0);
  PutByte(b, info.FlagOffset(), 254);
  PutInt32(b, info.SlotOffset(), 0);
  return b;
}
// Writes the sorted or the unsorted marker into the key of an index's header record.
inline void PutIndexMarker(const CustomerIndexInfo& info, Bytes header, bool sorted) {
  switch (info.key_form) {
    case IndexKeyForm::Text:
      PutText(header, 1, info.key_width, sorted ? info.sorted_text : info.unsorted_text);
      break;
    case IndexKeyForm::Double:
      PutDouble(header, 1, sorted ? info.sorted_number : info.unsorted_number);
      break;
    case IndexKeyForm::Long:
      PutInt32(header, 1,
               static_cast<std::int32_t>(sorted ? info.sorted_number : info.unsorted_number));
      break;
  }
}
inline std::vector<std::uint8_t> EmptyIndexHeaderImage(CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  std::vector<std::uint8_t> b = EmptyIndexEntryImage(kind);
  PutIndexMarker(info, b, false);
  PutInt32(b, info.SlotOffset(), 1);
  return b;
}

}  // namespace shelfward
