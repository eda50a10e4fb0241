// The reference sort of a customer index, for the tests and the benchmarks that measure SortIndex
// against it: the exchange sort as the index layout describes it, literally. Its key order is
// written out here on its own, not taken from SortIndex, so a test comparing the two checks the
// fast sort instead of repeating it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "customers/customer_index.h"
#include "store/files.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward::testing {

// Whether entry `a` sorts after entry `b`: text keys byte by byte, telephone keys as numbers,
// record-number keys as signed integers.
inline bool ReferenceGreater(const CustomerIndexInfo& info, ConstBytes a, ConstBytes b) {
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

// Passes of neighbour comparisons over the file itself, two records read for every comparison
// and both written back on a swap, the pass number shown before every comparison, until a pass
// swaps nothing; an index already marked sorted is left alone.
inline void ExchangeSort(Console& con, RecordFile& index, CustomerIndexKind kind) {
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
      if (ReferenceGreater(info, a, b)) {
        index.Write(i, b);
        index.Write(i + 1, a);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  index.Read(1, header);
  PutIndexMarker(info, header, true);
  index.Write(1, header);
}

}  // namespace shelfward::testing
