// The keyed scheme walks the five keyed files through its own description of their bytes (it
// sits below the folders that own the record types). Both descriptions must say the same.
#include <gtest/gtest.h>

#include <vector>

#include "customers/customer_record.h"
#include "keyed/layouts.h"
#include "stock/stock_records.h"

namespace shelfward {
namespace {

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

TEST(RecordLayouts, KeyAndOwnerFieldsAgree) {
  EXPECT_EQ(customer_layout::kLastName, CustomerRecord::kLastName);
  EXPECT_EQ(customer_layout::kLastNameWidth, CustomerRecord::kLastNameWidth);
  EXPECT_EQ(customer_layout::kFirstName, CustomerRecord::kFirstName);
  EXPECT_EQ(customer_layout::kFirstNameWidth, CustomerRecord::kFirstNameWidth);
  EXPECT_EQ(customer_layout::kPhone, CustomerRecord::kPhone);
  EXPECT_EQ(stock_layout::kStockNumber, StockRecord::kStockNumber);
  EXPECT_EQ(stock_layout::kPurchaseFlag, StockRecord::kPurchaseFlag);
  EXPECT_EQ(stock_layout::kPurchaseHead, StockRecord::kPurchaseHead);
  EXPECT_EQ(stock_layout::kLocationFlag, StockRecord::kLocationFlag);
  EXPECT_EQ(stock_layout::kLocationHead, StockRecord::kLocationHead);
  EXPECT_EQ(stock_layout::kAssemblyFlag, StockRecord::kAssemblyFlag);
  EXPECT_EQ(stock_layout::kComponentHead, StockRecord::kComponentHead);
}

}  // namespace
}  // namespace shelfward
