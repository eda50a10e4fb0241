/*
 * Checks, byte by byte, how stock, index, purchase, location and component records are laid out.
 * Each layout test builds a table of field cases with the small builder templates and hands it to
 * CheckLayout, which sets the fields singly and then together, and counts how often each byte is
 * claimed. The EmptyImage tests compare Empty() with bytes assembled by hand, so a changed default
 * shows up apart from a shifted field. The last tests cover the rounding that turns a link held as
 * a float into a record number.
 */
#include "stock/stock_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace shelfward {
namespace {

// One field of a layout: where it lies, how to set it, the bytes it must produce there and
// whether its getter gives the value back.
template <class R>
struct FieldCase {
  std::string name;
  std::size_t offset;
  // Its size is also the field's width: CheckLayout takes the end of the field from it.
  std::vector<std::uint8_t> bytes;
  std::function<void(R&)> set;
  std::function<bool(const R&)> get_ok;
};

// Built with shifts, so the expected bytes do not depend on the byte order of the machine running
// the test: 70000 is 0x00011170 and gives 112, 17, 1, 0.
std::vector<std::uint8_t> LittleEndian(std::uint32_t u) {
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

template <class R>
FieldCase<R> Byte(std::string name, std::size_t off, void (R::*set)(std::uint8_t),
                  std::uint8_t (R::*get)() const, std::uint8_t v) {
  // The lambdas capture the member pointers and the value by copy, because the case outlives this
  // call inside a vector.
  return {name, off, {v}, [=](R& r) { (r.*set)(v); }, [=](const R& r) { return (r.*get)() == v; }};
}

template <class R>
FieldCase<R> Char(std::string name, std::size_t off, void (R::*set)(char), char (R::*get)() const,
                  char v) {
  return {name,
          off,
          {static_cast<std::uint8_t>(v)},
          [=](R& r) { (r.*set)(v); },
          [=](const R& r) { return (r.*get)() == v; }};
}

// A text shorter than its field: stored blank-padded, read back padded.
template <class R>
FieldCase<R> Text(std::string name, std::size_t off, std::size_t width,
                  void (R::*set)(std::string_view), std::string (R::*get)() const, std::string v) {
  // width - v.size() is unsigned, so v must not be longer than the field. "WIDGET, RED" has 11
  // characters and gets 14 blanks in a field of 25.
  std::string padded = v + std::string(width - v.size(), ' ');
  return {name, off, std::vector<std::uint8_t>(padded.begin(), padded.end()),
          [=](R& r) { (r.*set)(v); }, [=](const R& r) { return (r.*get)() == padded; }};
}

template <class R>
FieldCase<R> Single(std::string name, std::size_t off, void (R::*set)(float),
                    float (R::*get)() const, float v) {
  // The getter is compared for exact equality, since storing and reading must keep the bit
  // pattern. 1.25f is 0x3FA00000, so the record must hold 00 00 A0 3F.
  return {name, off, LittleEndian(std::bit_cast<std::uint32_t>(v)), [=](R& r) { (r.*set)(v); },
          [=](const R& r) { return (r.*get)() == v; }};
}

template <class R>
FieldCase<R> Long(std::string name, std::size_t off, void (R::*set)(std::int32_t),
                  std::int32_t (R::*get)() const, std::int32_t v) {
  // The cast to unsigned gives the two's complement pattern: -3 becomes FD FF FF FF.
  return {name, off, LittleEndian(static_cast<std::uint32_t>(v)), [=](R& r) { (r.*set)(v); },
          [=](const R& r) { return (r.*get)() == v; }};
}

// A run of bytes counted from 0: reserved space for CheckLayout, blank text for Image.
struct Range {
  std::size_t offset, width;
};

// Each field alone changes exactly its own bytes, in the expected form, and reads back; all
// fields set together still read back (no two overlap); fields and reserved ranges together
// cover every byte of the record once.
template <class R>
void CheckLayout(const std::vector<FieldCase<R>>& cases, const std::vector<Range>& reserved) {
  // The baseline for unchanged bytes is Empty() and not zeros, as its flag bytes hold 254 and its
  // text fields blanks.
  const R empty = R::Empty();
  // Counts how many cases or ranges claim each byte: 0 at the end is a gap in the table, 2 an
  // overlap. It is indexed without a check, so offset plus width must stay within kLength.
  std::vector<int> cover(R::kLength, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    R r = empty;
    c.set(r);
    for (std::size_t i = 0; i < R::kLength; ++i) {
      if (i >= c.offset && i < c.offset + c.bytes.size())
        EXPECT_EQ(r.bytes[i], c.bytes[i - c.offset]) << "byte " << i;
      else
        EXPECT_EQ(r.bytes[i], empty.bytes[i]) << "byte " << i << " changed";
    }
    EXPECT_TRUE(c.get_ok(r));
    for (std::size_t i = 0; i < c.bytes.size(); ++i) ++cover[c.offset + i];
  }
  for (const auto& range : reserved)
    for (std::size_t i = 0; i < range.width; ++i) ++cover[range.offset + i];
  for (std::size_t i = 0; i < R::kLength; ++i) EXPECT_EQ(cover[i], 1) << "byte " << i;

  // With all fields on one record, a setter that reaches into another field spoils a value set
  // before it.
  R all = empty;
  for (const auto& c : cases) c.set(all);
  for (const auto& c : cases) EXPECT_TRUE(c.get_ok(all)) << c.name << " after all were set";
}

// Hand-built empty image: zeros, blanks over the text ranges, 254 in the flag bytes.
std::vector<std::uint8_t> Image(std::size_t n, std::vector<Range> blanks,
                                std::vector<std::size_t> flags254) {
  // Blanks and then flags are laid over the zeros, so a flag offset inside a blank range would
  // win. Empty() is not used here, which keeps the expected image independent of the code under
  // test.
  std::vector<std::uint8_t> v(n, 0);
  for (const auto& b : blanks)
    for (std::size_t i = 0; i < b.width; ++i) v[b.offset + i] = ' ';
  for (std::size_t f : flags254) v[f] = 254;
  return v;
}

template <class R>
std::vector<std::uint8_t> BytesOf(const R& r) {
  // A vector has one type whatever the record length, so it compares directly with what Image
  // returns.
  return std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end());
}

using SR = StockRecord;

// Every value differs from what Empty() leaves in its field, so a setter that did nothing would
// fail. That is why the flag bytes, 254 when empty, are set to 0.
TEST(StockRecordLayout, EveryFieldAtItsOffset) {
  std::vector<FieldCase<SR>> cases = {
      Byte<SR>("Status", 0, &SR::SetStatus, &SR::Status, 0),
      Text<SR>("Description", 1, 25, &SR::SetDescription, &SR::Description, "WIDGET, RED"),
      Char<SR>("UnitCode", 26, &SR::SetUnitCode, &SR::UnitCode, '3'),
      Char<SR>("Taxable", 27, &SR::SetTaxable, &SR::Taxable, 'N'),
      Single<SR>("Price1", 28, &SR::SetPrice1, &SR::Price1, 1.25f),
      Single<SR>("Break1", 32, &SR::SetBreak1, &SR::Break1, 10),
      Single<SR>("Price2", 36, &SR::SetPrice2, &SR::Price2, 2.5f),
      Single<SR>("Break2", 40, &SR::SetBreak2, &SR::Break2, 20),
      Single<SR>("Price3", 44, &SR::SetPrice3, &SR::Price3, 3.75f),
      Single<SR>("Break3", 48, &SR::SetBreak3, &SR::Break3, 30),
      Single<SR>("Price4", 52, &SR::SetPrice4, &SR::Price4, 4.125f),
      Single<SR>("Break4", 56, &SR::SetBreak4, &SR::Break4, 40),
      Single<SR>("Price5", 60, &SR::SetPrice5, &SR::Price5, 5.5f),
      Single<SR>("ReorderLevel", 76, &SR::SetReorderLevel, &SR::ReorderLevel, 12),
      Text<SR>("StockNumber", 80, 20, &SR::SetStockNumber, &SR::StockNumber, "ABC-12"),
      Char<SR>("BreakCount", 100, &SR::SetBreakCount, &SR::BreakCount, '4'),
      Byte<SR>("NextFlag", 101, &SR::SetNextFlag, &SR::NextFlag, 0),
      Single<SR>("NextLink", 102, &SR::SetNextLink, &SR::NextLink, 7),
      Byte<SR>("PrevFlag", 106, &SR::SetPrevFlag, &SR::PrevFlag, 0),
      Single<SR>("PrevLink", 107, &SR::SetPrevLink, &SR::PrevLink, 3),
      Single<SR>("HomeSlot", 111, &SR::SetHomeSlot, &SR::HomeSlot, 2),
      Byte<SR>("PurchaseFlag", 115, &SR::SetPurchaseFlag, &SR::PurchaseFlag, 0),
      Single<SR>("PurchaseHead", 116, &SR::SetPurchaseHead, &SR::PurchaseHead, 19999),
      Byte<SR>("LocationFlag", 120, &SR::SetLocationFlag, &SR::LocationFlag, 0),
      Single<SR>("LocationHead", 121, &SR::SetLocationHead, &SR::LocationHead, 8000),
      Byte<SR>("AssemblyFlag", 135, &SR::SetAssemblyFlag, &SR::AssemblyFlag, 0),
      Single<SR>("ComponentHead", 136, &SR::SetComponentHead, &SR::ComponentHead, 6),
  };
  // Bytes 64 to 75 lie between Price5 and ReorderLevel; 125 to 134 lie between LocationHead and
  // AssemblyFlag.
  CheckLayout(cases, {{64, 12}, {125, 5}, {130, 5}});
}

TEST(StockRecordLayout, PricesAndBreaksByNumberMatchTheNamedFields) {
  SR r = SR::Empty();
  // Prices and breaks alternate in steps of 8 bytes: price i lies at 28 + 8 * (i - 1) and break i
  // at 32 + 8 * (i - 1), so price 5 is at 60 and break 4 at 56.
  for (int i = 1; i <= 5; ++i) r.SetPrice(i, static_cast<float>(i) + 0.5f);
  for (int i = 1; i <= 4; ++i) r.SetBreak(i, static_cast<float>(10 * i));
  EXPECT_EQ(r.Price1(), 1.5f);
  EXPECT_EQ(r.Price5(), 5.5f);
  EXPECT_EQ(r.Break1(), 10.0f);
  EXPECT_EQ(r.Break4(), 40.0f);
  EXPECT_EQ(GetSingle(r.span(), 60), 5.5f);
  EXPECT_EQ(GetSingle(r.span(), 56), 40.0f);
}

TEST(StockRecordLayout, LongTextIsCutToItsField) {
  SR r = SR::Empty();
  // 24 characters go into 20 bytes (80 to 99), so the cut must come before BreakCount at byte 100.
  r.SetStockNumber("123456789012345678901234");
  EXPECT_EQ(r.StockNumber(), "12345678901234567890");
  EXPECT_EQ(r.BreakCount(), ' ');  // the byte after the field is left alone
  r.SetDescription(std::string(30, 'X'));
  EXPECT_EQ(r.Description(), std::string(25, 'X'));
  EXPECT_EQ(r.UnitCode(), ' ');
}

TEST(StockRecordLayout, ReservedBytesSurviveEveryField) {
  SR r = SR::Empty();
  // Bytes 64 to 75 get 224 to 235 and bytes 125 to 134 their own index, so a stray write or a
  // shift is visible.
  for (std::size_t i = 64; i < 76; ++i) r.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  for (std::size_t i = 125; i < 135; ++i) r.bytes[i] = static_cast<std::uint8_t>(i);
  SR before = r;
  // These fields border the reserved ranges: Price5 ends at 63, ReorderLevel starts at 76,
  // LocationHead ends at 124 and AssemblyFlag is byte 135.
  r.SetPrice5(9);
  r.SetReorderLevel(9);
  r.SetLocationHead(9);
  r.SetAssemblyFlag(0);
  for (std::size_t i = 64; i < 76; ++i) EXPECT_EQ(r.bytes[i], before.bytes[i]);
  for (std::size_t i = 125; i < 135; ++i) EXPECT_EQ(r.bytes[i], before.bytes[i]);
}

TEST(StockRecordLayout, EmptyImage) {
  // Bytes 125 and 130 start the two reserved groups of five and hold 254, like the flags that have
  // accessors.
  auto expected = Image(140, {{1, 25}, {26, 1}, {27, 1}, {80, 20}, {100, 1}},
                        {0, 101, 106, 115, 120, 125, 130, 135});
  EXPECT_EQ(BytesOf(SR::Empty()), expected);
  SR e = SR::Empty();
  // Zero links must read as record 0; a head of 0 is what the store takes for an empty chain.
  EXPECT_EQ(e.NextSlot(), 0);
  EXPECT_EQ(e.PurchaseHeadSlot(), 0);
}

using IE = StockIndexEntry;

TEST(StockIndexEntryLayout, EveryFieldAtItsOffset) {
  // The key keeps its leading blanks: they are part of the stored bytes and must come back
  // unchanged.
  std::vector<FieldCase<IE>> cases = {
      Byte<IE>("Status", 0, &IE::SetStatus, &IE::Status, 0),
      Text<IE>("Key", 1, 15, &IE::SetKey, &IE::Key, "          ABC12"),
      Single<IE>("Slot", 16, &IE::SetSlot, &IE::Slot, 4000),
  };
  CheckLayout(cases, {});
}

TEST(StockIndexEntryLayout, EmptyImage) {
  EXPECT_EQ(BytesOf(IE::Empty()), Image(20, {{1, 15}}, {0}));
}

using PR = PurchaseRecord;

TEST(PurchaseRecordLayout, EveryFieldAtItsOffset) {
  // The lower-case stock number shows that the record keeps text as given. 122191 lies below 2 to
  // the 24th, so a single holds it exactly.
  std::vector<FieldCase<PR>> cases = {
      Byte<PR>("Status", 0, &PR::SetStatus, &PR::Status, 0),
      Byte<PR>("NextFlag", 1, &PR::SetNextFlag, &PR::NextFlag, 0),
      Single<PR>("NextLink", 2, &PR::SetNextLink, &PR::NextLink, 5),
      Byte<PR>("PrevFlag", 6, &PR::SetPrevFlag, &PR::PrevFlag, 0),
      Single<PR>("PrevLink", 7, &PR::SetPrevLink, &PR::PrevLink, 4),
      Text<PR>("StockNumber", 11, 20, &PR::SetStockNumber, &PR::StockNumber, "abc-12"),
      Single<PR>("PurchaseDate", 31, &PR::SetPurchaseDate, &PR::PurchaseDate, 122191),
      Single<PR>("PurchaseQuantity", 35, &PR::SetPurchaseQuantity, &PR::PurchaseQuantity, 30),
      Single<PR>("PurchasePrice", 39, &PR::SetPurchasePrice, &PR::PurchasePrice, 2.75f),
      Single<PR>("StockSlot", 43, &PR::SetStockSlot, &PR::StockSlot, 17),
  };
  CheckLayout(cases, {{47, 20}});
}

TEST(PurchaseRecordLayout, EmptyImage) {
  EXPECT_EQ(BytesOf(PR::Empty()), Image(67, {{11, 20}}, {0, 1, 6}));
}

using LR = LocationRecord;

TEST(LocationRecordLayout, EveryFieldAtItsOffset) {
  // Links, quantity and slot are 32-bit integers here, not singles as in the other records; -3
  // checks that the sign survives.
  std::vector<FieldCase<LR>> cases = {
      Byte<LR>("Status", 0, &LR::SetStatus, &LR::Status, 0),
      Byte<LR>("NextFlag", 1, &LR::SetNextFlag, &LR::NextFlag, 0),
      Long<LR>("NextLink", 2, &LR::SetNextLink, &LR::NextLink, 70000),
      Byte<LR>("PrevFlag", 6, &LR::SetPrevFlag, &LR::PrevFlag, 0),
      Long<LR>("PrevLink", 7, &LR::SetPrevLink, &LR::PrevLink, 3),
      Text<LR>("StockNumber", 11, 20, &LR::SetStockNumber, &LR::StockNumber, "A1"),
      Text<LR>("LocationText", 31, 15, &LR::SetLocationText, &LR::LocationText, "BIN 4"),
      Long<LR>("LocationQuantity", 46, &LR::SetLocationQuantity, &LR::LocationQuantity, -3),
      Long<LR>("StockSlot", 51, &LR::SetStockSlot, &LR::StockSlot, 123),
  };
  // Byte 50 separates the quantity (46 to 49) from the slot (51 to 54).
  CheckLayout(cases, {{50, 1}, {55, 20}});
}

TEST(LocationRecordLayout, EmptyImage) {
  // The reserved tail from 55 to 74 is four groups of five bytes, each starting with 254.
  EXPECT_EQ(BytesOf(LR::Empty()), Image(75, {{11, 20}, {31, 15}}, {0, 1, 6, 50, 55, 60, 65, 70}));
}

using CR = ComponentRecord;

TEST(ComponentRecordLayout, EveryFieldAtItsOffset) {
  std::vector<FieldCase<CR>> cases = {
      Byte<CR>("Status", 0, &CR::SetStatus, &CR::Status, 0),
      Byte<CR>("NextFlag", 1, &CR::SetNextFlag, &CR::NextFlag, 0),
      Single<CR>("NextLink", 2, &CR::SetNextLink, &CR::NextLink, 9),
      Byte<CR>("PrevFlag", 6, &CR::SetPrevFlag, &CR::PrevFlag, 0),
      Single<CR>("PrevLink", 7, &CR::SetPrevLink, &CR::PrevLink, 8),
      Text<CR>("ComponentNumber", 11, 15, &CR::SetComponentNumber, &CR::ComponentNumber, "X-9"),
      Single<CR>("ComponentSlot", 26, &CR::SetComponentSlot, &CR::ComponentSlot, 44),
      Single<CR>("QuantityRequired", 30, &CR::SetQuantityRequired, &CR::QuantityRequired, 2.5f),
  };
  // Nothing is reserved: the last field covers bytes 30 to 33 and ends the 34-byte record.
  CheckLayout(cases, {});
}

TEST(ComponentRecordLayout, EmptyImage) {
  EXPECT_EQ(BytesOf(CR::Empty()), Image(34, {{11, 15}}, {0, 1, 6}));
}

TEST(RecordNumberOf, RoundsToTheNearestAndRefusesWhatNamesNoRecord) {
  // NaN, infinity and 1e20 do not fit a 64-bit integer and must give -1. 16777216 is 2 to the
  // 24th, up to which a single holds every whole number.
  struct Case {
    float link;
    std::int64_t slot;
  } cases[] = {
      {0.0f, 0},
      {1.0f, 1},
      {2.9999f, 3},
      {3.4f, 3},
      {4000.0f, 4000},
      {-1.0f, -1},
      {16777216.0f, 16777216},
      {std::numeric_limits<float>::quiet_NaN(), -1},
      {std::numeric_limits<float>::infinity(), -1},
      {1e20f, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordNumberOf(c.link), c.slot) << c.link;
}

TEST(RecordNumberOf, SlotHelpersRoundTheirLinks) {
  SR r = SR::Empty();
  // 6.9999 must name record 7; cutting off the fraction would lead to record 6.
  r.SetNextLink(6.9999f);
  r.SetComponentHead(12.0001f);
  EXPECT_EQ(r.NextSlot(), 7);
  EXPECT_EQ(r.ComponentHeadSlot(), 12);
  PR p = PR::Empty();
  p.SetStockSlot(3.0f);
  EXPECT_EQ(p.StockSlotNumber(), 3);
}

}  // namespace
}  // namespace shelfward
