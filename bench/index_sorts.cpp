/*
 * Sorts a customer index in memory: record 1 gives the count, the entries after it are read at
 * once, ordered and written back, and only then is the header rewritten with its marker.
 */
#include "bench/index_sorts.h"

#include <algorithm>
#include <cstring>

#include "customers/customer_index.h"
#include "customers/index_exchange_sort.h"
#include "values/numbers.h"

namespace shelfward::bench {

using testing::ReferenceGreater;

// What no sort can beat: the entries in one read, a stable sort in memory, one write back.
void BulkFloor(RecordFile& index, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  std::vector<std::uint8_t> header(info.record_length);
  index.Read(1, header);
  // The count takes in the header record, so 5 means 4 entries, in records 2 to 5.
  const std::int64_t count = GetInt32(header, info.SlotOffset());
  const std::size_t n = static_cast<std::size_t>(count - 1), len = info.record_length;
  std::vector<std::uint8_t> bytes(n * len);
  index.ReadRange(2, bytes);
  std::vector<std::vector<std::uint8_t>> entries(n);
  for (std::size_t i = 0; i < n; ++i) entries[i].assign(&bytes[i * len], &bytes[i * len] + len);
  // The swapped arguments give ascending order; equal entries keep their file order.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const auto& x, const auto& y) { return ReferenceGreater(info, y, x); });
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&bytes[i * len], entries[i].data(), len);
  index.WriteRange(2, bytes);
  PutIndexMarker(info, header, true);
  index.Write(1, header);
}

}  // namespace shelfward::bench
