// The keyed scheme walks the five keyed files through the descriptions their owners build from
// the record types (customers/customer_file.h, stock/stock_file.h): the chain fields, the link
// forms and the empty images they give the scheme.
#include <gtest/gtest.h>

#include <vector>

#include "customers/customer_file.h"
#include "stock/stock_file.h"

namespace shelfward {
namespace {

using Record = std::vector<std::uint8_t>;

template <class R>
void ExpectSameChainFields(const ChainLayout& layout) {
  SCOPED_TRACE(std::string(layout.file_name));
  EXPECT_EQ(layout.record_length, R::kLength);
  EXPECT_EQ(layout.status, R::kStatus);
  EXPECT_EQ(layout.next_flag, R::kNextFlag);
  EXPECT_EQ(layout.next_link, R::kNextLink);
  EXPECT_EQ(layout.prev_flag, R::kPrevFlag);
  EXPECT_EQ(layout.prev_link, R::kPrevLink);
  const R empty = R::Empty();
  EXPECT_EQ(EmptyImage(layout), std::vector<std::uint8_t>(empty.bytes.begin(), empty.bytes.end()))
      << "the empty-slot image a release writes is the record type's empty image";
}

TEST(RecordLayouts, KeyedDescriptionsAgreeWithTheRecordTypes) {
  ExpectSameChainFields<CustomerRecord>(kCustomerChain);
  ExpectSameChainFields<StockRecord>(kStockChain);
  ExpectSameChainFields<PurchaseRecord>(kPurchaseChain);
  ExpectSameChainFields<LocationRecord>(kLocationChain);
  ExpectSameChainFields<ComponentRecord>(kComponentChain);
  EXPECT_EQ(kCustomerChain.home_slot, CustomerRecord::kHomeSlot);
  EXPECT_EQ(kStockChain.home_slot, StockRecord::kHomeSlot);
}

TEST(KeyedLayouts, EmptyImagesHoldTheFreeValuesOfEveryField) {
  // Customer: blanks throughout, flags 254, int16 links 0 followed by their blanks, Phone 0.0.
  Record customer(102, ' ');
  for (std::size_t flag : {0, 1, 6, 11}) customer[flag] = 254;
  for (std::size_t link : {2, 7, 12, 16}) customer[link] = customer[link + 1] = 0;
  for (std::size_t i = 94; i < 102; ++i) customer[i] = 0;
  EXPECT_EQ(EmptyImage(kCustomerChain), customer);

  // Stock: zero throughout, text blank, every flag 254 (reserved bytes 64..75 stay zero).
  Record stock(140, 0);
  for (std::size_t i = 1; i <= 27; ++i) stock[i] = ' ';
  for (std::size_t i = 80; i <= 100; ++i) stock[i] = ' ';
  for (std::size_t flag : {0, 101, 106, 115, 120, 125, 130, 135}) stock[flag] = 254;
  EXPECT_EQ(EmptyImage(kStockChain), stock);

  Record purchase(67, 0);
  for (std::size_t flag : {0, 1, 6}) purchase[flag] = 254;
  for (std::size_t i = 11; i < 31; ++i) purchase[i] = ' ';
  EXPECT_EQ(EmptyImage(kPurchaseChain), purchase);

  Record location(75, 0);
  for (std::size_t flag : {0, 1, 6, 50, 55, 60, 65, 70}) location[flag] = 254;
  for (std::size_t i = 11; i < 46; ++i) location[i] = ' ';
  EXPECT_EQ(EmptyImage(kLocationChain), location);

  Record component(34, 0);
  for (std::size_t flag : {0, 1, 6}) component[flag] = 254;
  for (std::size_t i = 11; i < 26; ++i) component[i] = ' ';
  EXPECT_EQ(EmptyImage(kComponentChain), component);
}

TEST(KeyedLayouts, LinksDecodeByTheirForm) {
  Record r(140, ' ');
  // int16 field: the first two bytes; whatever follows them does not count.
  PutInt16(r, 2, 7);
  r[4] = 0xFF;
  r[5] = 'X';
  EXPECT_EQ(GetLink(kCustomerChain, r, 2), 7);
  PutInt16(r, 2, -3);
  EXPECT_EQ(GetLink(kCustomerChain, r, 2), -1);
  // Singles round to the nearest whole number.
  struct {
    float value;
    std::int64_t slot;
  } singles[] = {{4.0f, 4}, {4.4f, 4}, {4.6f, 5}, {3.0000002f, 3}, {0.0f, 0}, {-2.0f, -1}};
  for (auto [value, slot] : singles) {
    PutSingle(r, 102, value);
    EXPECT_EQ(GetLink(kStockChain, r, 102), slot) << value;
  }
  PutInt32(r, 2, 0x01020304);
  EXPECT_EQ(GetLink(kLocationChain, r, 2), 0x01020304);
  PutInt32(r, 2, -5);
  EXPECT_EQ(GetLink(kLocationChain, r, 2), -1);
}

}  // namespace
}  // namespace shelfward
