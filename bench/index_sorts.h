// The two references a customer index sort is measured against.
#pragma once

#include "console/console.h"
#include "customers/customer_record.h"
#include "customers/index_exchange_sort.h"
#include "store/files.h"

namespace shelfward::bench {

// The sort as the index layout describes it, literally.
using testing::ExchangeSort;

// What no sort can beat: the entries in one read, a stable sort in memory, one write back.
void BulkFloor(RecordFile& index, CustomerIndexKind kind);

}  // namespace shelfward::bench
