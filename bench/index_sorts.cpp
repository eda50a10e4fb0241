#include "bench/index_sorts.h"

#include <algorithm>
#include <cstring>

#include "console/numbers.h"
#include "customers/customer_index.h"

namespace shelfward::bench {

namespace {

void PutSortedMarker(const CustomerIndexInfo& info, std::vector<std::uint8_t>& header) {
  switch (info.key_form) {
    case IndexKeyForm::Text:
      PutText(header, 1, info.key_width, info.sorted_text);
      break;
    case IndexKeyForm::Double:
      PutDouble(header, 1, info.sorted_number);
      break;
    case IndexKeyForm::Long:
      PutInt32(header, 1, static_cast<std::int32_t>(info.sorted_number));
      break;
  }
}

bool Greater(const CustomerIndexInfo& info, ConstBytes a, ConstBytes b) {
  switch (info.key_form) {
    case IndexKeyForm::Text:
      return std::memcmp(a.data() + 1, b.data() + 1, info.key_width) > 0;
    case IndexKeyForm::Double:
      return GetDouble(a, 1) > GetDouble(b, 1);
    case IndexKeyForm::Long:
      return GetInt32(a, 1) > GetInt32(b, 1);
  }
  return false;
}

}  // namespace

// The sort as the index layout describes it, literally: passes of neighbour comparisons over the
// file itself, two records read for every comparison and both written back on a swap, the pass
// number shown before every comparison, until a pass swaps nothing.
void ExchangeSort(Console& con, RecordFile& index, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  if (IndexIsSorted(index, kind)) return;
  std::vector<std::uint8_t> header(info.record_length);
  index.Read(1, header);
  const std::int64_t count = GetInt32(header, info.SlotOffset());
  std::vector<std::uint8_t> a(info.record_length), b(info.record_length);
  for (std::int64_t pass = 2; pass <= count; ++pass) {
    bool swapped = false;
    for (std::int64_t i = 2; i <= count - 1; ++i) {
      con.MoveCursor(20, 1);
      con.Show("RECORD NUMBER " + SingleToText(static_cast<float>(pass)) + " ");
      index.Read(i, a);
      index.Read(i + 1, b);
      if (Greater(info, a, b)) {
        index.Write(i, b);
        index.Write(i + 1, a);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  index.Read(1, header);
  PutSortedMarker(info, header);
  index.Write(1, header);
}

// What no sort can beat: the entries in one read, a stable sort in memory, one write back.
void BulkFloor(RecordFile& index, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  std::vector<std::uint8_t> header(info.record_length);
  index.Read(1, header);
  const std::int64_t count = GetInt32(header, info.SlotOffset());
  const std::size_t n = static_cast<std::size_t>(count - 1), len = info.record_length;
  std::vector<std::uint8_t> bytes(n * len);
  index.ReadRange(2, bytes);
  std::vector<std::vector<std::uint8_t>> entries(n);
  for (std::size_t i = 0; i < n; ++i) entries[i].assign(&bytes[i * len], &bytes[i * len] + len);
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const auto& x, const auto& y) { return Greater(info, y, x); });
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&bytes[i * len], entries[i].data(), len);
  index.WriteRange(2, bytes);
  PutSortedMarker(info, header);
  index.Write(1, header);
}

}  // namespace shelfward::bench
