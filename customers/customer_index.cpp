#include "customers/customer_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "console/bytes.h"
#include "console/numbers.h"

namespace shelfward {
namespace {

using Entry = std::vector<std::uint8_t>;

// The five indexes that carry a customer's values, in the order they are updated, and
// CUSTREC.INX, which carries its slot.
constexpr CustomerIndexKind kMaintained[] = {
    CustomerIndexKind::Name, CustomerIndexKind::City,  CustomerIndexKind::State,
    CustomerIndexKind::Zip,  CustomerIndexKind::Phone, CustomerIndexKind::Record,
};

Entry ReadEntry(const RecordFile& index, std::int64_t n) {
  Entry e(index.RecordLength());
  index.Read(n, e);
  return e;
}

std::int32_t SlotOf(const CustomerIndexInfo& info, const Entry& e) {
  return GetInt32(e, info.SlotOffset());
}

// A record's key value as the index stores it (the key field's bytes).
Entry KeyBytes(const CustomerIndexInfo& info, const CustomerRecord& r, std::int64_t slot) {
  Entry key(info.key_width, ' ');
  switch (info.kind) {
    case CustomerIndexKind::Name:
      PutText(key, 0, info.key_width, r.LastName() + "," + r.FirstName());
      break;
    case CustomerIndexKind::City:
      PutText(key, 0, info.key_width, r.City());
      break;
    case CustomerIndexKind::State:
      PutText(key, 0, info.key_width, r.State());
      break;
    case CustomerIndexKind::Zip:
      PutText(key, 0, info.key_width, r.ZipCode());
      break;
    case CustomerIndexKind::Phone:
      PutDouble(key, 0, r.Phone());
      break;
    case CustomerIndexKind::Record:
      PutInt32(key, 0, static_cast<std::int32_t>(slot));
      break;
  }
  return key;
}

// Whether a stored entry holds `key`: name, city and zip compare without trailing blanks, the
// state as all five characters, numbers as numbers.
bool KeyEquals(const CustomerIndexInfo& info, const Entry& e, const Entry& key) {
  switch (info.key_form) {
    case IndexKeyForm::Text: {
      std::string stored = GetText(e, 1, info.key_width);
      std::string wanted = GetText(key, 0, info.key_width);
      if (info.kind == CustomerIndexKind::State) return stored == wanted;
      return TrimRight(stored) == TrimRight(wanted);
    }
    case IndexKeyForm::Double:
      return GetDouble(e, 1) == GetDouble(key, 0);
    case IndexKeyForm::Long:
      return GetInt32(e, 1) == GetInt32(key, 0);
  }
  return false;
}

// The sort order: text keys byte by byte as unsigned codes, telephone keys as numbers,
// record-number keys as signed integers.
bool KeyLess(const CustomerIndexInfo& info, const Entry& a, const Entry& b) {
  switch (info.key_form) {
    case IndexKeyForm::Text:
      return std::memcmp(a.data() + 1, b.data() + 1, info.key_width) < 0;
    case IndexKeyForm::Double:
      return GetDouble(a, 1) < GetDouble(b, 1);
    case IndexKeyForm::Long:
      return GetInt32(a, 1) < GetInt32(b, 1);
  }
  return false;
}

bool IsUsed(const Entry& e) { return e[0] != 254; }

Entry UsedEntry(const CustomerIndexInfo& info, const Entry& key, std::int64_t slot) {
  Entry e = EmptyIndexEntryImage(info.kind);
  e[0] = 0;
  std::copy(key.begin(), key.end(), e.begin() + 1);
  e[info.FlagOffset()] = 0;
  PutInt32(e, info.SlotOffset(), static_cast<std::int32_t>(slot));
  return e;
}

void PutMarker(const CustomerIndexInfo& info, Entry& header, bool sorted) {
  switch (info.key_form) {
    case IndexKeyForm::Text:
      PutText(header, 1, info.key_width, sorted ? info.sorted_text : info.unsorted_text);
      break;
    case IndexKeyForm::Double:
      PutDouble(header, 1, sorted ? info.sorted_number : info.unsorted_number);
      break;
    case IndexKeyForm::Long:
      PutInt32(header, 1,
               static_cast<std::int32_t>(sorted ? info.sorted_number : info.unsorted_number));
      break;
  }
}

// Header rewritten with the unsorted marker and a new count.
void MarkUnsorted(const CustomerIndexInfo& info, RecordFile& index, std::int64_t count) {
  Entry header = ReadEntry(index, 1);
  PutMarker(info, header, false);
  PutInt32(header, info.SlotOffset(), static_cast<std::int32_t>(count));
  index.Write(1, header);
}

void AddEntry(const CustomerIndexInfo& info, RecordFile& index, const Capacities& caps,
              const Entry& key, std::int64_t slot) {
  for (std::int64_t n = 2; n <= caps.CustomerPrimeSlots; ++n) {
    Entry e = ReadEntry(index, n);
    if (!IsUsed(e)) {
      index.Write(n, UsedEntry(info, key, slot));
      MarkUnsorted(info, index, n);
      return;
    }
    if (SlotOf(info, e) == slot && KeyEquals(info, e, key)) return;
  }
  // Full: the customer stays out of this index.
}

void RemoveEntry(const CustomerIndexInfo& info, RecordFile& index, const Capacities& caps,
                 const Entry& key, std::int64_t slot) {
  const std::int64_t last_record = caps.CustomerPrimeSlots;
  std::int64_t n = 2;
  for (; n <= last_record; ++n) {
    Entry e = ReadEntry(index, n);
    if (!IsUsed(e)) return;  // entries are packed: no such entry
    if (SlotOf(info, e) == slot && KeyEquals(info, e, key)) break;
  }
  if (n > last_record) return;
  // Close the gap: every used entry after it moves down by one.
  std::int64_t j = n;
  for (; j < last_record; ++j) {
    Entry next = ReadEntry(index, j + 1);
    if (!IsUsed(next)) break;
    index.Write(j, next);
  }
  index.Write(j, EmptyIndexEntryImage(info.kind));
  MarkUnsorted(info, index, j - 1);
}

}  // namespace

RecordFile OpenCustomerIndex(const DataDir& dir, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  return dir.OpenRecords(info.file_name, info.record_length);
}

std::int64_t IndexCount(const RecordFile& index) {
  Entry header = ReadEntry(index, 1);
  return GetInt32(header, header.size() - 4);
}

std::int32_t IndexEntrySlot(const RecordFile& index, std::int64_t n) {
  Entry e = ReadEntry(index, n);
  return GetInt32(e, e.size() - 4);
}

bool IndexEntryUsed(const RecordFile& index, std::int64_t n) { return IsUsed(ReadEntry(index, n)); }

bool IndexIsSorted(const RecordFile& index, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  if (!info.sortable) return false;
  Entry header = ReadEntry(index, 1);
  switch (info.key_form) {
    case IndexKeyForm::Text:
      return Trim(GetText(header, 1, info.key_width)) == info.sorted_text;
    case IndexKeyForm::Double:
      return GetDouble(header, 1) == info.sorted_number;
    case IndexKeyForm::Long:
      return GetInt32(header, 1) == static_cast<std::int32_t>(info.sorted_number);
  }
  return false;
}

void SortIndex(Console& con, RecordFile& index, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  if (!info.sortable || IndexIsSorted(index, kind)) return;
  const std::int64_t count = IndexCount(index);

  // Entries 2..count in memory; the order an exchange sort of neighbours leaves is the stable
  // ascending order.
  std::vector<Entry> entries;
  for (std::int64_t n = 2; n <= count; ++n) entries.push_back(ReadEntry(index, n));
  const std::size_t size = entries.size();
  std::vector<std::size_t> order(size);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return KeyLess(info, entries[a], entries[b]);
  });

  if (size >= 2) {
    // The passes an exchange sort would take: one per step the furthest-travelling entry must
    // make to the front (the most greater entries ahead of any entry), plus the quiet pass.
    std::vector<std::size_t> rank(size);
    for (std::size_t r = 0; r < size; ++r) rank[order[r]] = r;
    std::vector<std::size_t> seen(size + 1, 0);  // Fenwick tree over ranks already met
    std::size_t most_ahead = 0;
    for (std::size_t i = 0; i < size; ++i) {
      std::size_t not_greater = 0;
      for (std::size_t r = rank[i] + 1; r > 0; r -= r & (~r + 1)) not_greater += seen[r];
      most_ahead = std::max(most_ahead, i - not_greater);
      for (std::size_t r = rank[i] + 1; r <= size; r += r & (~r + 1)) ++seen[r];
    }
    const std::size_t passes = std::min(most_ahead + 1, size);
    for (std::size_t pass = 1; pass <= passes; ++pass) {
      con.MoveCursor(20, 1);
      con.Show("RECORD NUMBER " + SingleToText(static_cast<float>(pass + 1)) + " ");
    }
  }

  for (std::size_t r = 0; r < size; ++r) {
    if (order[r] != r && entries[order[r]] != entries[r])
      index.Write(static_cast<std::int64_t>(r) + 2, entries[order[r]]);
  }
  Entry header = ReadEntry(index, 1);
  PutMarker(info, header, true);
  index.Write(1, header);
}

void AddIndexEntries(const DataDir& dir, const Capacities& caps, const CustomerRecord& record,
                     std::int64_t slot) {
  for (CustomerIndexKind kind : kMaintained) {
    const CustomerIndexInfo& info = IndexInfo(kind);
    RecordFile index = OpenCustomerIndex(dir, kind);
    AddEntry(info, index, caps, KeyBytes(info, record, slot), slot);
  }
}

void RemoveIndexEntries(const DataDir& dir, const Capacities& caps, const CustomerRecord& record,
                        std::int64_t slot) {
  for (CustomerIndexKind kind : kMaintained) {
    const CustomerIndexInfo& info = IndexInfo(kind);
    RecordFile index = OpenCustomerIndex(dir, kind);
    RemoveEntry(info, index, caps, KeyBytes(info, record, slot), slot);
  }
}

void ChangeIndexEntries(const DataDir& dir, const Capacities& caps, const CustomerRecord& before,
                        const CustomerRecord& after, std::int64_t slot) {
  for (CustomerIndexKind kind : kMaintained) {
    const CustomerIndexInfo& info = IndexInfo(kind);
    RecordFile index = OpenCustomerIndex(dir, kind);
    Entry old_key = KeyBytes(info, before, slot);
    Entry new_key = KeyBytes(info, after, slot);
    Entry probe(info.record_length, ' ');
    std::copy(old_key.begin(), old_key.end(), probe.begin() + 1);
    if (!KeyEquals(info, probe, new_key)) RemoveEntry(info, index, caps, old_key, slot);
    AddEntry(info, index, caps, new_key, slot);
  }
}

void MoveIndexEntries(const DataDir& dir, const Capacities& caps, std::int64_t from,
                      std::int64_t to) {
  if (from == to) return;
  for (CustomerIndexKind kind : kMaintained) {
    const CustomerIndexInfo& info = IndexInfo(kind);
    RecordFile index = OpenCustomerIndex(dir, kind);
    bool key_changed = false;
    for (std::int64_t n = 2; n <= caps.CustomerPrimeSlots; ++n) {
      Entry e = ReadEntry(index, n);
      if (!IsUsed(e)) break;
      if (SlotOf(info, e) != from) continue;
      PutInt32(e, info.SlotOffset(), static_cast<std::int32_t>(to));
      if (kind == CustomerIndexKind::Record && GetInt32(e, 1) == from) {
        PutInt32(e, 1, static_cast<std::int32_t>(to));
        key_changed = true;
      }
      index.Write(n, e);
    }
    // Only a changed key can spoil the order; a slot alone does not.
    if (key_changed) {
      Entry header = ReadEntry(index, 1);
      PutMarker(info, header, false);
      index.Write(1, header);
    }
  }
}

std::function<void(std::int64_t, std::int64_t)> IndexMoveFollower(const DataDir& dir,
                                                                  const Capacities& caps) {
  return [dir, caps](std::int64_t from, std::int64_t to) { MoveIndexEntries(dir, caps, from, to); };
}

std::vector<std::uint8_t> IndexKeyFor(CustomerIndexKind kind, const CustomerRecord& record,
                                      std::int64_t slot) {
  return KeyBytes(IndexInfo(kind), record, slot);
}

bool IndexEntryHolds(CustomerIndexKind kind, const std::vector<std::uint8_t>& entry,
                     const std::vector<std::uint8_t>& key) {
  return KeyEquals(IndexInfo(kind), entry, key);
}

bool IndexEntryBefore(CustomerIndexKind kind, const std::vector<std::uint8_t>& a,
                      const std::vector<std::uint8_t>& b) {
  return KeyLess(IndexInfo(kind), a, b);
}

std::vector<std::uint8_t> UsedIndexEntry(CustomerIndexKind kind,
                                         const std::vector<std::uint8_t>& key, std::int64_t slot) {
  return UsedEntry(IndexInfo(kind), key, slot);
}

}  // namespace shelfward
