// The two references a customer index sort is measured against.
#pragma once

#include "console/console.h"
#include "console/files.h"
#include "customers/customer_record.h"

namespace shelfward::bench {

// The sort as the index layout describes it, literally: passes of neighbour comparisons over the
// file itself, two records read for every comparison and both written back on a swap, the pass
// number shown before every comparison, until a pass swaps nothing.
void ExchangeSort(Console& con, RecordFile& index, CustomerIndexKind kind);

// What no sort can beat: the entries in one read, a stable sort in memory, one write back.
void BulkFloor(RecordFile& index, CustomerIndexKind kind);

}  // namespace shelfward::bench
