// Records of the stock side: STOCK.DAT, STOCK.INX, PURCHASE.DAT, LOCATE.DAT, UNIT.DAT.
// All little-endian; single = IEEE binary32, long = int32; text is blank-padded on the right.
// Flags are one byte: 254 = free / none, 0 = used / present.
//
// StockRecord (STOCK.DAT), 140 bytes
//   OFFSET SIZE TYPE    FIELD          DESCRIPTION
//        0    1 byte    Status         254 free slot, 0 used
//        1   25 text    Description
//       26    1 text    UnitCode       "1".."7"; anything else is an unknown unit
//       27    1 text    Taxable        "Y" / "N"
//       28    4 single  Price1         price for quantities 1 .. Break1-1
//       32    4 single  Break1
//       36    4 single  Price2
//       40    4 single  Break2
//       44    4 single  Price3
//       48    4 single  Break3
//       52    4 single  Price4
//       56    4 single  Break4
//       60    4 single  Price5
//       64   12 -       reserved       zero in a free slot
//       76    4 single  ReorderLevel
//       80   20 text    StockNumber    the key, upper case
//      100    1 text    BreakCount     "0".."4"; a blank counts as 0
//      101    1 byte    NextFlag       chain
//      102    4 single  NextLink       chain
//      106    1 byte    PrevFlag       chain
//      107    4 single  PrevLink       chain
//      111    4 single  HomeSlot       home slot of the stock number
//      115    1 byte    PurchaseFlag   0 = has purchase lots, 254 = none
//      116    4 single  PurchaseHead   first lot in PURCHASE.DAT, 0 = none
//      120    1 byte    LocationFlag   0 = has locations, 254 = none
//      121    4 single  LocationHead   first location in LOCATE.DAT, 0 = none
//      125    1 byte    reserved       254
//      126    4 single  reserved       0
//      130    1 byte    reserved       254
//      131    4 single  reserved       0
//      135    1 byte    AssemblyFlag   0 = the item is an assembly, 254 = it is not
//      136    4 single  ComponentHead  first component in UNIT.DAT, 0 = none
//
// StockIndexEntry (STOCK.INX), 20 bytes
//        0    1 byte    Status         254 free, 0 used
//        1   15 text    Key            stock number right-justified in 15 (first 15 if longer)
//       16    4 single  Slot           record number in STOCK.DAT
//
// PurchaseRecord (PURCHASE.DAT), 67 bytes
//        0    1 byte    Status         254 free, 0 used
//        1    1 byte    NextFlag       254 = last lot of the item
//        2    4 single  NextLink
//        6    1 byte    PrevFlag       254 = first lot
//        7    4 single  PrevLink
//       11   20 text    StockNumber    as typed by the clerk
//       31    4 single  PurchaseDate   mmddyy as a number
//       35    4 single  PurchaseQuantity  quantity left in the lot
//       39    4 single  PurchasePrice  price per unit
//       43    4 single  StockSlot      owning item in STOCK.DAT
//       47   20 -       reserved       never written; zero in a free record
//
// LocationRecord (LOCATE.DAT), 75 bytes; its links are longs, not singles
//        0    1 byte    Status         254 free, 0 used
//        1    1 byte    NextFlag       254 = last location of the item
//        2    4 long    NextLink
//        6    1 byte    PrevFlag       254 = first location
//        7    4 long    PrevLink
//       11   20 text    StockNumber    owning item's stock number
//       31   15 text    LocationText   the place, upper case
//       46    4 long    LocationQuantity
//       50    1 byte    reserved       254
//       51    4 long    StockSlot      owning item in STOCK.DAT
//       55    1 byte    reserved       254
//       56    4 long    reserved       0
//       60    1 byte    reserved       254
//       61    4 long    reserved       0
//       65    1 byte    reserved       254
//       66    4 long    reserved       0
//       70    1 byte    reserved       254
//       71    4 long    reserved       0
//
// ComponentRecord (UNIT.DAT), 34 bytes
//        0    1 byte    Status         254 free, 0 used
//        1    1 byte    NextFlag       254 = last component
//        2    4 single  NextLink
//        6    1 byte    PrevFlag       254 = first component
//        7    4 single  PrevLink
//       11   15 text    ComponentNumber  component's stock number, upper case, cut to 15
//       26    4 single  ComponentSlot  component item in STOCK.DAT
//       30    4 single  QuantityRequired  how many one assembly needs
//
// Text getters return the field as stored, blanks included; setters pad with blanks or cut.
// Links and heads kept as singles are whole numbers; the *Slot() helpers round them to the
// record number they name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keyed/chain_header.h"
#include "values/bytes.h"

namespace shelfward {

struct StockRecord : FixedRecord<140>, ChainHeader<StockRecord, SingleLinks> {
  static constexpr std::size_t kStatus = 0, kDescription = 1, kUnitCode = 26, kTaxable = 27,
                               kPrice1 = 28, kReserved64 = 64, kReorderLevel = 76,
                               kStockNumber = 80, kBreakCount = 100, kNextFlag = 101,
                               kNextLink = 102, kPrevFlag = 106, kPrevLink = 107, kHomeSlot = 111,
                               kPurchaseFlag = 115, kPurchaseHead = 116, kLocationFlag = 120,
                               kLocationHead = 121, kReservedFlag125 = 125, kReserved126 = 126,
                               kReservedFlag130 = 130, kReserved131 = 131, kAssemblyFlag = 135,
                               kComponentHead = 136;
  static constexpr std::size_t kDescriptionWidth = 25, kStockNumberWidth = 20;
  static_assert(kComponentHead + 4 == kLength);
  static constexpr std::uint8_t kAssemblyFlagSet = 0, kAssemblyFlagClear = 254;

  // Every flag 254, every number 0, every text blank, the reserved bytes 64..75 zero.
  static StockRecord Empty();

  std::string Description() const { return GetText(span(), kDescription, kDescriptionWidth); }
  void SetDescription(std::string_view v) { PutText(span(), kDescription, kDescriptionWidth, v); }
  char UnitCode() const { return static_cast<char>(GetByte(span(), kUnitCode)); }
  void SetUnitCode(char v) { PutByte(span(), kUnitCode, static_cast<std::uint8_t>(v)); }
  char Taxable() const { return static_cast<char>(GetByte(span(), kTaxable)); }
  void SetTaxable(char v) { PutByte(span(), kTaxable, static_cast<std::uint8_t>(v)); }

  // Price i (1..5) lies at 28 + 8(i-1), break i (1..4) at 32 + 8(i-1).
  float Price(int i) const { return GetSingle(span(), PriceOffset(i)); }
  void SetPrice(int i, float v) { PutSingle(span(), PriceOffset(i), v); }
  float Break(int i) const { return GetSingle(span(), BreakOffset(i)); }
  void SetBreak(int i, float v) { PutSingle(span(), BreakOffset(i), v); }
  float Price1() const { return Price(1); }
  void SetPrice1(float v) { SetPrice(1, v); }
  float Break1() const { return Break(1); }
  void SetBreak1(float v) { SetBreak(1, v); }
  float Price2() const { return Price(2); }
  void SetPrice2(float v) { SetPrice(2, v); }
  float Break2() const { return Break(2); }
  void SetBreak2(float v) { SetBreak(2, v); }
  float Price3() const { return Price(3); }
  void SetPrice3(float v) { SetPrice(3, v); }
  float Break3() const { return Break(3); }
  void SetBreak3(float v) { SetBreak(3, v); }
  float Price4() const { return Price(4); }
  void SetPrice4(float v) { SetPrice(4, v); }
  float Break4() const { return Break(4); }
  void SetBreak4(float v) { SetBreak(4, v); }
  float Price5() const { return Price(5); }
  void SetPrice5(float v) { SetPrice(5, v); }

  float ReorderLevel() const { return GetSingle(span(), kReorderLevel); }
  void SetReorderLevel(float v) { PutSingle(span(), kReorderLevel, v); }
  std::string StockNumber() const { return GetText(span(), kStockNumber, kStockNumberWidth); }
  void SetStockNumber(std::string_view v) { PutText(span(), kStockNumber, kStockNumberWidth, v); }
  char BreakCount() const { return static_cast<char>(GetByte(span(), kBreakCount)); }
  void SetBreakCount(char v) { PutByte(span(), kBreakCount, static_cast<std::uint8_t>(v)); }

  std::uint8_t PurchaseFlag() const { return GetByte(span(), kPurchaseFlag); }
  void SetPurchaseFlag(std::uint8_t v) { PutByte(span(), kPurchaseFlag, v); }
  float PurchaseHead() const { return GetSingle(span(), kPurchaseHead); }
  void SetPurchaseHead(float v) { PutSingle(span(), kPurchaseHead, v); }
  std::int64_t PurchaseHeadSlot() const { return RecordNumberOf(PurchaseHead()); }
  std::uint8_t LocationFlag() const { return GetByte(span(), kLocationFlag); }
  void SetLocationFlag(std::uint8_t v) { PutByte(span(), kLocationFlag, v); }
  float LocationHead() const { return GetSingle(span(), kLocationHead); }
  void SetLocationHead(float v) { PutSingle(span(), kLocationHead, v); }
  std::int64_t LocationHeadSlot() const { return RecordNumberOf(LocationHead()); }
  std::uint8_t AssemblyFlag() const { return GetByte(span(), kAssemblyFlag); }
  void SetAssemblyFlag(std::uint8_t v) { PutByte(span(), kAssemblyFlag, v); }
  // The two values the program writes: 0 an assembly, 254 a plain item. Any other byte (only a
  // damaged or foreign file holds one) is neither: the sale checks such an item's quantity as
  // an assembly's but takes nothing for it, and its component chain is still listed.
  bool IsAssembly() const { return AssemblyFlag() == kAssemblyFlagSet; }
  bool IsPlainItem() const { return AssemblyFlag() == kAssemblyFlagClear; }
  void SetAssembly(bool assembly) {
    SetAssemblyFlag(assembly ? kAssemblyFlagSet : kAssemblyFlagClear);
  }
  float ComponentHead() const { return GetSingle(span(), kComponentHead); }
  void SetComponentHead(float v) { PutSingle(span(), kComponentHead, v); }
  std::int64_t ComponentHeadSlot() const { return RecordNumberOf(ComponentHead()); }

 private:
  static std::size_t PriceOffset(int i) { return kPrice1 + 8 * static_cast<std::size_t>(i - 1); }
  static std::size_t BreakOffset(int i) {
    return kPrice1 + 4 + 8 * static_cast<std::size_t>(i - 1);
  }
};

struct StockIndexEntry : FixedRecord<20> {
  static constexpr std::size_t kStatus = 0, kKey = 1, kSlot = 16;
  static constexpr std::size_t kKeyWidth = 15;
  static_assert(kSlot + 4 == kLength);

  // Status 254, key blank, slot 0.
  static StockIndexEntry Empty();

  std::uint8_t Status() const { return GetByte(span(), kStatus); }
  void SetStatus(std::uint8_t v) { PutByte(span(), kStatus, v); }
  std::string Key() const { return GetText(span(), kKey, kKeyWidth); }
  void SetKey(std::string_view v) { PutText(span(), kKey, kKeyWidth, v); }
  float Slot() const { return GetSingle(span(), kSlot); }
  void SetSlot(float v) { PutSingle(span(), kSlot, v); }
  std::int64_t SlotNumber() const { return RecordNumberOf(Slot()); }
};

struct PurchaseRecord : FixedRecord<67>, ChainHeader<PurchaseRecord, SingleLinks> {
  static constexpr std::size_t kStatus = 0, kNextFlag = 1, kNextLink = 2, kPrevFlag = 6,
                               kPrevLink = 7, kStockNumber = 11, kPurchaseDate = 31,
                               kPurchaseQuantity = 35, kPurchasePrice = 39, kStockSlot = 43,
                               kReserved = 47;
  static constexpr std::size_t kStockNumberWidth = 20, kReservedWidth = 20;
  static_assert(kReserved + kReservedWidth == kLength);

  // Status and flags 254, numbers 0, stock number blank, reserved bytes zero.
  static PurchaseRecord Empty();

  std::string StockNumber() const { return GetText(span(), kStockNumber, kStockNumberWidth); }
  void SetStockNumber(std::string_view v) { PutText(span(), kStockNumber, kStockNumberWidth, v); }
  float PurchaseDate() const { return GetSingle(span(), kPurchaseDate); }
  void SetPurchaseDate(float v) { PutSingle(span(), kPurchaseDate, v); }
  float PurchaseQuantity() const { return GetSingle(span(), kPurchaseQuantity); }
  void SetPurchaseQuantity(float v) { PutSingle(span(), kPurchaseQuantity, v); }
  float PurchasePrice() const { return GetSingle(span(), kPurchasePrice); }
  void SetPurchasePrice(float v) { PutSingle(span(), kPurchasePrice, v); }
  float StockSlot() const { return GetSingle(span(), kStockSlot); }
  void SetStockSlot(float v) { PutSingle(span(), kStockSlot, v); }
  std::int64_t StockSlotNumber() const { return RecordNumberOf(StockSlot()); }
};

struct LocationRecord : FixedRecord<75>, ChainHeader<LocationRecord, LongLinks> {
  static constexpr std::size_t kStatus = 0, kNextFlag = 1, kNextLink = 2, kPrevFlag = 6,
                               kPrevLink = 7, kStockNumber = 11, kLocationText = 31,
                               kLocationQuantity = 46, kReservedFlag50 = 50, kStockSlot = 51,
                               kReservedFlag55 = 55, kReserved56 = 56, kReservedFlag60 = 60,
                               kReserved61 = 61, kReservedFlag65 = 65, kReserved66 = 66,
                               kReservedFlag70 = 70, kReserved71 = 71;
  static constexpr std::size_t kStockNumberWidth = 20, kLocationTextWidth = 15;
  static_assert(kReserved71 + 4 == kLength);

  // Status, flags and the reserved flag bytes 254; longs 0; text blank.
  static LocationRecord Empty();

  std::string StockNumber() const { return GetText(span(), kStockNumber, kStockNumberWidth); }
  void SetStockNumber(std::string_view v) { PutText(span(), kStockNumber, kStockNumberWidth, v); }
  std::string LocationText() const { return GetText(span(), kLocationText, kLocationTextWidth); }
  void SetLocationText(std::string_view v) {
    PutText(span(), kLocationText, kLocationTextWidth, v);
  }
  std::int32_t LocationQuantity() const { return GetInt32(span(), kLocationQuantity); }
  void SetLocationQuantity(std::int32_t v) { PutInt32(span(), kLocationQuantity, v); }
  std::int32_t StockSlot() const { return GetInt32(span(), kStockSlot); }
  void SetStockSlot(std::int32_t v) { PutInt32(span(), kStockSlot, v); }
};

struct ComponentRecord : FixedRecord<34>, ChainHeader<ComponentRecord, SingleLinks> {
  static constexpr std::size_t kStatus = 0, kNextFlag = 1, kNextLink = 2, kPrevFlag = 6,
                               kPrevLink = 7, kComponentNumber = 11, kComponentSlot = 26,
                               kQuantityRequired = 30;
  static constexpr std::size_t kComponentNumberWidth = 15;
  static_assert(kQuantityRequired + 4 == kLength);

  // Status and flags 254, numbers 0, component number blank.
  static ComponentRecord Empty();

  std::string ComponentNumber() const {
    return GetText(span(), kComponentNumber, kComponentNumberWidth);
  }
  void SetComponentNumber(std::string_view v) {
    PutText(span(), kComponentNumber, kComponentNumberWidth, v);
  }
  float ComponentSlot() const { return GetSingle(span(), kComponentSlot); }
  void SetComponentSlot(float v) { PutSingle(span(), kComponentSlot, v); }
  std::int64_t ComponentSlotNumber() const { return RecordNumberOf(ComponentSlot()); }
  float QuantityRequired() const { return GetSingle(span(), kQuantityRequired); }
  void SetQuantityRequired(float v) { PutSingle(span(), kQuantityRequired, v); }
};

// The chain header adds accessors, no bytes.
static_assert(sizeof(StockRecord) == StockRecord::kLength &&
              sizeof(PurchaseRecord) == PurchaseRecord::kLength &&
              sizeof(LocationRecord) == LocationRecord::kLength &&
              sizeof(ComponentRecord) == ComponentRecord::kLength);

}  // namespace shelfward
