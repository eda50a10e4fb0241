// Tests: a fresh installation's customer files in a temporary folder (CUSTOMER.DAT of
// CustomerSlots empty images, the six indexes with their fresh header and P - 1 free entries).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "customers/customer_store.h"
#include "forms/test_kit.h"
#include "store/files.h"

namespace shelfward::testing {

inline void WriteEmptyCustomerFiles(const DataDir& dir, const Capacities& caps) {
  RecordFile customers =
      dir.OpenOrCreateRecords(kCustomerFileName, CustomerRecord::kLength, /*may_grow=*/true);
  const CustomerRecord empty = CustomerRecord::Empty();
  for (int n = 1; n <= caps.CustomerSlots(); ++n) customers.Put(n, empty);
  for (const CustomerIndexInfo& info : kCustomerIndexes) {
    RecordFile index = dir.OpenOrCreateRecords(info.file_name, info.record_length, true);
    index.Write(1, EmptyIndexHeaderImage(info.kind));
    const auto free_entry = EmptyIndexEntryImage(info.kind);
    for (int n = 2; n <= caps.CustomerPrimeSlots; ++n) index.Write(n, free_entry);
  }
}

// A temporary data folder holding fresh customer files; removed at the end of the test.
struct CustomerFiles : TestInstallation {
  explicit CustomerFiles(int prime_slots = 120) : TestInstallation({}, "cust") {
    inst.caps.CustomerPrimeSlots = prime_slots;
    WriteEmptyCustomerFiles(inst.dir, inst.caps);
  }

  RecordFile Customers() const {
    return inst.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  }
};

// The key a customer kept by telephone, or by name, is selected by.
inline CustomerKey PhoneKey(const Capacities& caps, double phone) {
  CustomerKey key;
  key.phone = phone;
  key.home = CustomerHomeSlot(caps, phone);
  return key;
}
inline CustomerKey NameKey(const Capacities& caps, std::string last, std::string first) {
  CustomerKey key;
  key.home = CustomerHomeSlot(caps, last);
  key.first = std::move(first);
  key.last = std::move(last);
  return key;
}

}  // namespace shelfward::testing

namespace shelfward::keyed_test {

// A customer key written into a record's bytes (for the keyed scheme's tests on raw records).
inline void PutCustomerKey(std::vector<std::uint8_t>& r, std::string_view last,
                           std::string_view first, double phone) {
  PutText(r, CustomerRecord::kLastName, CustomerRecord::kLastNameWidth, last);
  PutText(r, CustomerRecord::kFirstName, CustomerRecord::kFirstNameWidth, first);
  PutDouble(r, CustomerRecord::kPhone, phone);
}

}  // namespace shelfward::keyed_test
