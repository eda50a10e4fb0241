#include "customers/customer_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/operation.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

using Entry = std::vector<std::uint8_t>;

// Bytes a vector leaves as they are when it is made or grown, for a buffer a read fills at once
// (an index image of a megabyte needs no zeros first).
template <class T>
struct LeftAsTheyAre : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftAsTheyAre<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ReadBuffer = std::vector<std::uint8_t, LeftAsTheyAre<std::uint8_t>>;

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

std::int32_t SlotOf(const CustomerIndexInfo& info, ConstBytes e) {
  return GetInt32(e, info.SlotOffset());
}

// The slot an entry names, read straight from its bytes (the loops over every entry of an index
// at the largest size), as an unsigned number: a negative slot turns into a large one and falls
// outside every table with the others past the file.
std::uint32_t SlotAt(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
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
bool KeyEquals(const CustomerIndexInfo& info, ConstBytes e, ConstBytes key) {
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

bool IsUsed(ConstBytes e) { return e[0] != 254; }

Entry UsedEntry(const CustomerIndexInfo& info, const Entry& key, std::int64_t slot) {
  Entry e = EmptyIndexEntryImage(info.kind);
  e[0] = 0;
  std::copy(key.begin(), key.end(), e.begin() + 1);
  e[info.FlagOffset()] = 0;
  PutInt32(e, info.SlotOffset(), static_cast<std::int32_t>(slot));
  return e;
}

// Which slots of CUSTOMER.DAT hold no customer, read whole on the first question (one read for
// all the indexes of an operation instead of one per entry asked about). Kept across
// operations, the records an operation wrote are read again before it commits (Update).
class FreeSlots {
 public:
  explicit FreeSlots(const RecordFile* customers) : customers_(customers) {}
  // The same file opened by another holder (what was read of it stays).
  void Rebind(const RecordFile* customers) { customers_ = customers; }
  bool Known() const { return customers_ != nullptr; }
  bool Loaded() const { return !status_.empty(); }
  bool Free(std::int64_t slot) const {
    if (slot < 1 || slot > customers_->Count()) return true;
    Load();
    return status_[static_cast<std::size_t>(slot)] == CustomerRecord::kFree;
  }
  // The keyed probe's free slot after `start`: the slots start % bound + 1 up to `bound`, then
  // 1 onwards, passing over `skip`. Nothing when a slot of the round lies past the file.
  std::optional<std::int64_t> NextFree(std::int64_t start, std::int64_t bound,
                                       std::int64_t skip) const {
    if (bound < 1 || bound > customers_->Count() || start < 1) return std::nullopt;
    Load();
    const auto first = status_.begin() + 1;
    auto find = [&](std::int64_t from, std::int64_t to) -> std::optional<std::int64_t> {
      for (auto at = first + from - 1, end = first + to; at < end; ++at) {
        at = std::find(at, end, CustomerRecord::kFree);
        if (at == end) break;
        const std::int64_t slot = at - first + 1;
        if (slot != skip) return slot;
      }
      return std::nullopt;
    };
    const std::int64_t from = start % bound + 1;
    if (auto slot = find(from, bound)) return slot;
    return find(1, from - 1);
  }
  // The status byte of every slot (index 0 unused), read on the first question.
  const std::vector<std::uint8_t>& Statuses() const {
    Load();
    return status_;
  }
  void Load() const {
    if (!status_.empty()) return;
    // In pieces of a few hundred records: only the status bytes are kept.
    const std::int64_t count = customers_->Count();
    constexpr std::int64_t kPiece = 640;
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(count, kPiece)) *
                                    CustomerRecord::kLength);
    status_.resize(static_cast<std::size_t>(count) + 1);
    for (std::int64_t first = 1; first <= count; first += kPiece) {
      const std::int64_t records = std::min(kPiece, count - first + 1);
      const auto bytes =
          std::span(piece).first(static_cast<std::size_t>(records) * CustomerRecord::kLength);
      customers_->ReadRange(first, bytes);
      for (std::int64_t k = 0; k < records; ++k)
        status_[static_cast<std::size_t>(first + k)] =
            bytes[static_cast<std::size_t>(k) * CustomerRecord::kLength + CustomerRecord::kStatus];
    }
  }
  // Reads slots first .. last again (once loaded); the slots whose freedom changed.
  std::vector<std::int64_t> Update(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> changed;
    if (status_.empty()) return changed;
    first = std::max<std::int64_t>(first, 1);
    last = std::min(last, static_cast<std::int64_t>(status_.size()) - 1);
    if (last < first) return changed;
    std::vector<std::uint8_t> records(static_cast<std::size_t>(last - first + 1) *
                                      CustomerRecord::kLength);
    customers_->ReadRange(first, records);
    for (std::int64_t n = first; n <= last; ++n) {
      const std::uint8_t now =
          records[static_cast<std::size_t>(n - first) * CustomerRecord::kLength +
                  CustomerRecord::kStatus];
      std::uint8_t& was = status_[static_cast<std::size_t>(n)];
      if ((was == CustomerRecord::kFree) != (now == CustomerRecord::kFree)) changed.push_back(n);
      was = now;
    }
    return changed;
  }

 private:
  const RecordFile* customers_;
  mutable std::vector<std::uint8_t> status_;
};

// One index file, records 1 (the header) to P, read in one go, with what the maintenance asks of
// it beside the bytes: which entries are in use, the entry in use naming each slot, and (once
// asked) which entries in use name a slot without a customer. So the questions cost the entries
// they concern, not a pass over the index. Changes are made to the image and written by
// WriteImages, all the indexes of one operation together.
class IndexImage {
 public:
  // `customers` (may be null): CUSTOMER.DAT, so that an entry naming a slot that holds no
  // customer counts as free space.
  IndexImage(const CustomerIndexInfo& info, RecordFile& index, const Capacities& caps,
             std::shared_ptr<const FreeSlots> customers = nullptr)
      : info_(&info),
        index_(&index),
        last_(caps.CustomerPrimeSlots),
        bytes_(static_cast<std::size_t>(last_) * info.record_length),
        used_(Words(last_ + 1), 0),
        orphan_(Words(last_ + 1), 0),
        by_slot_(static_cast<std::size_t>(caps.CustomerSlots()) + 1, 0),
        customers_(std::move(customers)) {
    index_->ReadRange(1, bytes_);
    EnterAll();
  }

  const CustomerIndexInfo& info() const { return *info_; }
  RecordFile& file() const { return *index_; }
  // The same index opened by another holder: the image writes through it from now on.
  void Rebind(RecordFile& index) { index_ = &index; }
  // The last record the entries may use (P).
  std::int64_t last() const { return last_; }
  ConstBytes At(std::int64_t n) const {
    return ConstBytes(bytes_).subspan(Offset(n), info_->record_length);
  }
  bool Used(std::int64_t n) const { return Bit(used_, n); }
  void Put(std::int64_t n, ConstBytes e) {
    Leave(n);
    std::copy(e.begin(), e.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(n)));
    Enter(n);
    dirty_.emplace_back(n, n);
  }
  // Entries first + 1 .. last, all in use, move to first .. last - 1 (entry first, in use, is
  // overwritten). Entry last keeps its bytes, a copy, until it is overwritten (Put), which must
  // follow.
  void MoveDown(std::int64_t first, std::int64_t last) {
    if (last <= first) return;
    Leave(first);
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(first + 1)),
              bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(last + 1)),
              bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(first)));
    // Entry last: its slot is named by entry last - 1 now.
    ShiftBitsDown(used_, first, last);
    ShiftBitsDown(orphan_, first, last);
    free_from_ = std::min(free_from_, static_cast<std::size_t>(first) / 64);
    orphan_from_ = std::min(orphan_from_, static_cast<std::size_t>(first) / 64);
    // The moved entries' slots, read straight from the bytes (a shift at the largest size
    // moves tens of thousands of them).
    const std::size_t length = info_->record_length;
    const std::uint8_t* at = bytes_.data() + Offset(first) + info_->SlotOffset();
    const auto slots = static_cast<std::uint32_t>(by_slot_.size());
    for (std::int64_t k = first; k < last; ++k, at += length) {
      const std::uint32_t slot = SlotAt(at);
      if (slot >= 1 && slot < slots && by_slot_[slot] == k + 1)
        by_slot_[slot] = static_cast<std::int32_t>(k);
    }
    dirty_.emplace_back(first, last);
  }
  // The last entry of the run of entries in use that follows entry n (n when entry n + 1 is
  // free or n is P).
  std::int64_t UsedRunEnd(std::int64_t n) const {
    if (n >= last_) return n;
    std::int64_t k = n + 1;  // the first entry not known to be in use
    for (std::size_t w = static_cast<std::size_t>(k) / 64; w < used_.size(); ++w) {
      std::uint64_t free = ~used_[w];
      if (w == static_cast<std::size_t>(k) / 64) free &= ~std::uint64_t{0} << (k % 64);
      if (free != 0) {
        k = static_cast<std::int64_t>(w * 64) + __builtin_ctzll(free);
        return std::min(k - 1, last_);
      }
    }
    return last_;
  }
  // The entries in use naming `slot`, in ascending order.
  std::vector<std::int64_t> Naming(std::int64_t slot) const {
    std::vector<std::int64_t> found;
    if (irregular_ == 0 && Linked(slot)) {
      if (const std::int32_t n = by_slot_[static_cast<std::size_t>(slot)]; n != 0)
        found.push_back(n);
      return found;
    }
    for (std::int64_t n = 2; n <= last_; ++n)
      if (Used(n) && SlotOf(*info_, At(n)) == slot) found.push_back(n);
    return found;
  }
  // The first entry that can take a new one: a free one, or (CUSTOMER.DAT known) one naming a
  // slot that holds no customer, what an interrupted removal could leave; 0 when the index is
  // full.
  std::int64_t FirstFree() {
    std::int64_t n = FirstBit(used_, false, free_from_);
    if (KnowOrphans()) {
      const std::int64_t o = FirstBit(orphan_, true, orphan_from_);
      if (o != 0 && (n == 0 || o < n)) n = o;
    }
    return n;
  }
  // The record number of the last entry in use (1 when none is): the header's count. A count
  // above it (an interrupted removal) or entries in use past it are corrected by the next write.
  std::int64_t LastUsed() const {
    for (std::size_t w = used_.size(); w-- > 0;)
      if (used_[w] != 0) return static_cast<std::int64_t>(w * 64 + 63) - __builtin_clzll(used_[w]);
    return 1;
  }
  // Header rewritten with the unsorted marker and, when given, a new count.
  void MarkUnsorted(std::optional<std::int64_t> count) {
    Entry header(At(1).begin(), At(1).end());
    PutIndexMarker(*info_, header, false);
    if (count) PutInt32(header, info_->SlotOffset(), static_cast<std::int32_t>(*count));
    Put(1, header);
  }
  // Writes the runs of changed records, the last run first.
  void WriteChanges() {
    std::vector<std::pair<std::int64_t, std::int64_t>> dirty = std::move(dirty_);
    dirty_.clear();
    std::sort(dirty.begin(), dirty.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (auto [first, last] : dirty) {
      if (!runs.empty() && first <= runs.back().second + 1)
        runs.back().second = std::max(runs.back().second, last);
      else
        runs.emplace_back(first, last);
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      index_->WriteRange(run->first, ConstBytes(bytes_).subspan(
                                         Offset(run->first),
                                         static_cast<std::size_t>(run->second - run->first + 1) *
                                             info_->record_length));
      ++writes_;
    }
  }
  // The writes WriteChanges made so far.
  std::uint64_t Writes() const { return writes_; }
  // The slot's customer came or went: the entries naming it are free space or not.
  void SlotChanged(std::int64_t slot) {
    if (!orphans_known_) return;
    for (std::int64_t n : Naming(slot)) SetOrphan(n, customers_->Free(slot));
  }

 private:
  static std::size_t Words(std::int64_t bits) { return static_cast<std::size_t>(bits + 63) / 64; }
  static bool Bit(const std::vector<std::uint64_t>& v, std::int64_t n) {
    return ((v[static_cast<std::size_t>(n) / 64] >> (n % 64)) & 1) != 0;
  }
  static void SetBit(std::vector<std::uint64_t>& v, std::int64_t n, bool on) {
    const std::uint64_t mask = std::uint64_t{1} << (n % 64);
    if (on)
      v[static_cast<std::size_t>(n) / 64] |= mask;
    else
      v[static_cast<std::size_t>(n) / 64] &= ~mask;
  }
  // Bits first .. last - 1 take the values of bits first + 1 .. last, a word at a time; bit
  // last is cleared.
  static void ShiftBitsDown(std::vector<std::uint64_t>& v, std::int64_t first, std::int64_t last) {
    const auto wf = static_cast<std::size_t>(first) / 64;
    const auto wl = static_cast<std::size_t>(last) / 64;
    for (std::size_t w = wf; w <= wl; ++w) {
      const std::uint64_t next = w + 1 < v.size() ? v[w + 1] : 0;
      const std::uint64_t shifted = (v[w] >> 1) | (next << 63);
      std::uint64_t mask = ~std::uint64_t{0};
      if (w == wf) mask &= ~std::uint64_t{0} << (first % 64);
      if (w == wl) mask &= ~std::uint64_t{0} >> (63 - last % 64);
      v[w] = (v[w] & ~mask) | (shifted & mask);
    }
    SetBit(v, last, false);
  }
  // The first entry from 2 to P whose bit is `value`; 0 for none. `from`: the first word that
  // may hold such a bit (none before it does), moved on to the word where the search ended.
  std::int64_t FirstBit(const std::vector<std::uint64_t>& v, bool value, std::size_t& from) const {
    for (std::size_t w = from; w < v.size(); ++w) {
      std::uint64_t bits = value ? v[w] : ~v[w];
      if (w == 0) bits &= ~std::uint64_t{3};  // records 0 and 1 are no entries
      if (bits == 0) continue;
      from = w;
      const std::int64_t n = static_cast<std::int64_t>(w * 64) + __builtin_ctzll(bits);
      return n <= last_ ? n : 0;
    }
    from = v.size();
    return 0;
  }
  void SetOrphan(std::int64_t n, bool on) {
    SetBit(orphan_, n, on);
    if (on) orphan_from_ = std::min(orphan_from_, static_cast<std::size_t>(n) / 64);
  }
  // Whether the entries naming a slot without a customer are known (found on the first question
  // that needs them).
  bool KnowOrphans() {
    if (orphans_known_) return true;
    if (customers_ == nullptr || !customers_->Known()) return false;
    orphans_known_ = true;
    // As customers_->Free asks it, for every entry in use: a slot outside the file is free.
    const std::vector<std::uint8_t>& status = customers_->Statuses();
    const std::uint32_t slots = static_cast<std::uint32_t>(status.size());
    const std::size_t length = info_->record_length;
    const std::uint8_t* at = bytes_.data() + Offset(2) + info_->SlotOffset();
    for (std::int64_t n = 2; n <= last_; ++n, at += length) {
      if (!Used(n)) continue;
      const std::uint32_t slot = SlotAt(at);
      if (slot < 1 || slot >= slots || status[slot] == CustomerRecord::kFree) SetOrphan(n, true);
    }
    return true;
  }
  bool Linked(std::int64_t slot) const {
    return slot >= 1 && slot < static_cast<std::int64_t>(by_slot_.size());
  }
  // Every entry's bytes enter the bookkeeping, as Enter does them one by one; when the slots'
  // statuses are read already, the entries naming a slot without a customer are found in the
  // same pass (as KnowOrphans finds them).
  void EnterAll() {
    const std::size_t length = info_->record_length;
    const std::size_t slot_offset = info_->SlotOffset();
    const auto slots = static_cast<std::uint32_t>(by_slot_.size());
    const bool orphans = customers_ != nullptr && customers_->Known() && customers_->Loaded();
    const std::vector<std::uint8_t>* status = orphans ? &customers_->Statuses() : nullptr;
    const auto statuses = status ? static_cast<std::uint32_t>(status->size()) : 0;
    const std::uint8_t* at = bytes_.data() + Offset(2);
    // A word of bits at a time, kept in registers until it is complete (a store to the same word
    // at every entry would make each entry wait for the last one's).
    for (std::int64_t first = 2; first <= last_;) {
      const std::size_t w = static_cast<std::size_t>(first) / 64;
      const std::int64_t end =
          std::min<std::int64_t>(last_ + 1, static_cast<std::int64_t>(w + 1) * 64);
      std::uint64_t used = 0, orphan = 0;
      for (std::int64_t n = first; n < end; ++n, at += length) {
        if (at[0] == 254) continue;  // free (IsUsed)
        const std::uint64_t bit = std::uint64_t{1} << (n % 64);
        used |= bit;
        const std::uint32_t slot = SlotAt(at + slot_offset);
        if (status && (slot < 1 || slot >= statuses || (*status)[slot] == CustomerRecord::kFree))
          orphan |= bit;
        if (slot < 1 || slot >= slots) continue;
        std::int32_t& named = by_slot_[slot];
        if (named != 0)
          ++irregular_;
        else
          named = static_cast<std::int32_t>(n);
      }
      used_[w] = used;
      orphan_[w] = orphan;
      first = end;
    }
    orphans_known_ = orphans;
  }
  // Entry n's bytes enter the bookkeeping, or leave it before they change.
  void Enter(std::int64_t n) {
    if (n < 2) return;
    ConstBytes e = At(n);
    if (!IsUsed(e)) return;
    SetBit(used_, n, true);
    const std::int32_t slot = SlotOf(*info_, e);
    if (Linked(slot)) {
      std::int32_t& named = by_slot_[static_cast<std::size_t>(slot)];
      // A second entry naming the slot (what an interrupted change may leave): from now on the
      // questions look through the whole image.
      if (named != 0)
        ++irregular_;
      else
        named = static_cast<std::int32_t>(n);
    }
    if (orphans_known_ && customers_->Free(slot)) SetOrphan(n, true);
  }
  void Leave(std::int64_t n) {
    if (n < 2 || !Used(n)) return;
    SetBit(used_, n, false);
    free_from_ = std::min(free_from_, static_cast<std::size_t>(n) / 64);
    SetBit(orphan_, n, false);
    const std::int32_t slot = SlotOf(*info_, At(n));
    if (Linked(slot) && by_slot_[static_cast<std::size_t>(slot)] == n)
      by_slot_[static_cast<std::size_t>(slot)] = 0;
  }
  std::size_t Offset(std::int64_t n) const {
    return static_cast<std::size_t>(n - 1) * info_->record_length;
  }

  const CustomerIndexInfo* info_;
  RecordFile* index_;
  std::int64_t last_;
  ReadBuffer bytes_;                   // every byte read from the file when the image is made
  std::vector<std::uint64_t> used_;    // entries in use, by record number
  std::vector<std::uint64_t> orphan_;  // entries in use naming a slot without a customer
  bool orphans_known_ = false;
  // Where FirstFree's searches start: no word of used_ before free_from_ has an entry free, no
  // word of orphan_ before orphan_from_ an entry set.
  std::size_t free_from_ = 0;
  std::size_t orphan_from_ = 0;
  std::vector<std::int32_t> by_slot_;  // the entry in use naming each slot, 0 for none
  std::int64_t irregular_ = 0;         // entries naming a slot another entry names too
  // Runs of records (first, last) changed since the last WriteChanges.
  std::vector<std::pair<std::int64_t, std::int64_t>> dirty_;
  std::uint64_t writes_ = 0;
  std::shared_ptr<const FreeSlots> customers_;
};

// Writes what changed in the images: each index's runs of changed records, the entries before
// the header.
void WriteImages(std::vector<IndexImage>& images) {
  for (IndexImage& image : images) image.WriteChanges();
}

// The images of the maintained indexes, in the order they are updated.
std::vector<IndexImage> MaintainedImages(CustomerIndexes& indexes, const Capacities& caps,
                                         const std::shared_ptr<const FreeSlots>& free_slots) {
  std::vector<IndexImage> images;
  images.reserve(std::size(kMaintained));
  for (CustomerIndexKind kind : kMaintained)
    images.emplace_back(IndexInfo(kind), indexes[kind], caps, free_slots);
  return images;
}

// The first used entry holding this key and slot; 0 for none.
std::int64_t EntryOf(const IndexImage& image, const Entry& key, std::int64_t slot) {
  for (std::int64_t n : image.Naming(slot))
    if (KeyEquals(image.info(), image.At(n), key)) return n;
  return 0;
}

void AddEntry(IndexImage& image, const Entry& key, std::int64_t slot) {
  if (EntryOf(image, key, slot) != 0) return;
  const std::int64_t n = image.FirstFree();
  if (n == 0) return;  // full: the store refuses an add before it writes (IndexesHaveRoom)
  image.Put(n, UsedEntry(image.info(), key, slot));
  image.MarkUnsorted(image.LastUsed());
}

void RemoveEntry(IndexImage& image, const Entry& key, std::int64_t slot) {
  const CustomerIndexInfo& info = image.info();
  // Past free entries too: an interrupted removal may have left a gap before it.
  const std::int64_t n = EntryOf(image, key, slot);
  if (n == 0) return;
  // Close the gap: every used entry after it, up to the first free one, moves down by one.
  const std::int64_t j = image.UsedRunEnd(n);
  image.MoveDown(n, j);
  image.Put(j, EmptyIndexEntryImage(info.kind));
  image.MarkUnsorted(image.LastUsed());
}

}  // namespace

// What the holder's operations keep of the seven files from one to the next.
struct CustomerIndexes::Kept {
  std::int64_t prime = 0;
  std::shared_ptr<FreeSlots> slots;
  std::vector<IndexImage> images;                   // in the order of kMaintained
  std::vector<std::optional<std::uint64_t>> marks;  // the six indexes, then CUSTOMER.DAT
  std::vector<std::uint64_t> writes_at_begin;       // each image's Writes() at the begin
};

namespace {

// The images one maintenance call works on: the holder's kept ones, or read for the call.
class ImagesInUse {
 public:
  ImagesInUse(CustomerIndexes& indexes, const Capacities& caps) {
    if (CustomerIndexes::Kept* kept = indexes.KeptFor(caps)) {
      images_ = &kept->images;
    } else {
      own_ =
          MaintainedImages(indexes, caps, std::make_shared<const FreeSlots>(indexes.customers()));
      images_ = &own_;
    }
  }
  std::vector<IndexImage>& images() { return *images_; }

 private:
  std::vector<IndexImage> own_;
  std::vector<IndexImage>* images_ = nullptr;
};

}  // namespace

RecordFile OpenCustomerIndex(const DataDir& dir, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  return dir.OpenRecords(info.file_name, info.record_length);
}

namespace {
constexpr std::string_view kParkedImages = "customer index images";
}  // namespace

CustomerIndexes::CustomerIndexes(const DataDir& dir) : dir_(dir) {
  files_.reserve(kCustomerIndexes.size());
  for (const CustomerIndexInfo& info : kCustomerIndexes)
    files_.push_back(OpenCustomerIndex(dir, info.kind));
  // What the last holder of this folder kept, over this holder's files now; the marks decide at
  // the next operation whether it still holds.
  if (auto kept = dir_.Writes().TakeParked<Kept>(kParkedImages);
      kept && kept->images.size() == std::size(kMaintained)) {
    kept_ = std::make_unique<Kept>(std::move(*kept));
    for (IndexImage& image : kept_->images) image.Rebind((*this)[image.info().kind]);
  }
}

CustomerIndexes::~CustomerIndexes() {
  // Only between operations: inside one the images may hold what is never committed.
  if (kept_ && !keeping_) {
    kept_->slots->Rebind(nullptr);
    dir_.Writes().parked[std::string(kParkedImages)] = std::shared_ptr<Kept>(std::move(kept_));
  }
}

void CustomerIndexes::WatchCustomers(const RecordFile* customers) {
  customers_ = customers;
  if (kept_) kept_->slots->Rebind(customers);
}

void CustomerIndexes::BeginOperation(bool outermost) {
  keeping_ = false;
  // Inside another operation the commit is not this holder's to see: nothing is kept.
  if (!outermost || customers_ == nullptr) {
    kept_.reset();
    return;
  }
  std::vector<std::optional<std::uint64_t>> marks;
  for (const RecordFile& file : files_) marks.push_back(file.ChangeMark());
  marks.push_back(customers_->ChangeMark());
  for (const auto& mark : marks) {
    if (!mark) {
      kept_.reset();
      return;
    }
  }
  // Written by anyone else since the last operation: read again.
  if (kept_ && kept_->marks != marks) kept_.reset();
  begin_marks_ = std::move(marks);
  const FolderWrites& writes = dir_.Writes();
  begin_held_.clear();
  for (const RecordFile& file : files_) begin_held_.push_back(writes.HeldWriteCount(file.name()));
  keeping_ = true;
  if (kept_) {
    kept_->writes_at_begin.clear();
    for (const IndexImage& image : kept_->images) kept_->writes_at_begin.push_back(image.Writes());
  }
}

CustomerIndexes::Kept* CustomerIndexes::KeptFor(const Capacities& caps, bool with_statuses) {
  if (!keeping_) return nullptr;
  if (kept_ && kept_->prime != caps.CustomerPrimeSlots) kept_.reset();
  if (!kept_) {
    auto kept = std::make_unique<Kept>();
    kept->prime = caps.CustomerPrimeSlots;
    kept->slots = std::make_shared<FreeSlots>(customers_);
    // Read first when they will be asked for anyway: each image then finds its entries naming a
    // slot without a customer as it is read.
    if (with_statuses && kept->slots->Known()) kept->slots->Load();
    kept->images = MaintainedImages(*this, caps, kept->slots);
    // What the operation wrote of the indexes before they were read is in the images: only
    // their own writes from here on may follow.
    const FolderWrites& writes = dir_.Writes();
    for (std::size_t i = 0; i < files_.size(); ++i)
      begin_held_[i] = writes.HeldWriteCount(files_[i].name());
    kept->writes_at_begin.assign(kept->images.size(), 0);
    kept_ = std::move(kept);
  }
  RefreshSlots();
  return kept_.get();
}

std::optional<std::int64_t> CustomerIndexes::NextFreeSlot(const Capacities& caps,
                                                          std::int64_t start, std::int64_t bound,
                                                          std::int64_t skip) {
  // The statuses brought up to the operation's own writes.
  Kept* kept = KeptFor(caps, /*with_statuses=*/true);
  if (kept == nullptr || !kept->slots->Known()) return std::nullopt;
  return kept->slots->NextFree(start, bound, skip);
}

void CustomerIndexes::RefreshSlots() {
  // The records of CUSTOMER.DAT the operation wrote (the step committed for later too).
  if (!kept_->slots->Loaded()) return;
  const std::uint64_t length = CustomerRecord::kLength;
  for (auto [offset, size] : dir_.Writes().HeldRanges(customers_->name())) {
    if (size == 0) continue;
    const auto first = static_cast<std::int64_t>(offset / length) + 1;
    const auto last = static_cast<std::int64_t>((offset + size - 1) / length) + 1;
    for (std::int64_t slot : kept_->slots->Update(first, last))
      for (IndexImage& image : kept_->images) image.SlotChanged(slot);
  }
}

void CustomerIndexes::BeforeCommit() {
  if (!keeping_ || !kept_) return;
  const FolderWrites& writes = dir_.Writes();
  // Every write of an index in this operation came from its image, or the image is not the file.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::uint64_t held = writes.HeldWriteCount(files_[i].name()) - begin_held_[i];
    if (held != kept_->images[i].Writes() - kept_->writes_at_begin[i]) {
      kept_.reset();
      return;
    }
  }
  RefreshSlots();
  will_write_.clear();
  for (const RecordFile& file : files_) will_write_.push_back(writes.Holds(file.name()));
  will_write_.push_back(writes.Holds(customers_->name()));
}

void CustomerIndexes::Committed() {
  if (keeping_ && kept_) {
    // The commit wrote each file the operation held writes of: its mark went up by one.
    kept_->marks = begin_marks_;
    for (std::size_t i = 0; i < kept_->marks.size(); ++i)
      if (will_write_[i]) *kept_->marks[i] += 1;
  }
  keeping_ = false;
}

void CustomerIndexes::Dropped() noexcept {
  // The images may hold changes the files never got.
  kept_.reset();
  keeping_ = false;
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

std::size_t SortIndex(RecordFile& index, CustomerIndexKind kind) {
  const CustomerIndexInfo& info = IndexInfo(kind);
  if (!info.sortable || IndexIsSorted(index, kind)) return 0;
  const std::size_t length = info.record_length;

  // The entries in use in one read (past the header's count and past free entries too, so that
  // an interrupted removal drops no customer), sorted in memory, written back packed from entry
  // 2 with the free ones after them, the changed span in one write. The order an exchange sort
  // of neighbours leaves is the stable ascending order.
  const std::int64_t records = index.Count();
  const std::size_t span = records > 1 ? static_cast<std::size_t>(records - 1) : 0;
  std::vector<std::uint8_t> stored(span * length);
  index.ReadRange(2, stored);
  std::size_t reach = 0;  // entries 2 .. reach + 1 are rewritten: up to the count or last used
  std::vector<std::uint8_t> entries;
  for (std::size_t i = 0; i < span; ++i) {
    ConstBytes e = ConstBytes(stored).subspan(i * length, length);
    if (!IsUsed(e)) continue;
    entries.insert(entries.end(), e.begin(), e.end());
    reach = i + 1;
  }
  const std::int64_t count = IndexCount(index);
  reach = std::max<std::size_t>(reach, count > 1 ? static_cast<std::size_t>(count - 1) : 0);
  reach = std::min(reach, span);
  const std::size_t size = entries.size() / length;
  auto entry = [&](std::size_t i) { return ConstBytes(entries).subspan(i * length, length); };
  std::vector<std::size_t> order(size);
  std::iota(order.begin(), order.end(), 0);
  switch (info.key_form) {
    case IndexKeyForm::Text:
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::memcmp(entry(a).data() + 1, entry(b).data() + 1, info.key_width) < 0;
      });
      break;
    case IndexKeyForm::Double: {
      std::vector<double> keys(size);
      for (std::size_t i = 0; i < size; ++i) keys[i] = GetDouble(entry(i), 1);
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
      break;
    }
    case IndexKeyForm::Long: {
      std::vector<std::int32_t> keys(size);
      for (std::size_t i = 0; i < size; ++i) keys[i] = GetInt32(entry(i), 1);
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
      break;
    }
  }

  std::size_t last_pass = 0;
  if (size >= 2) {
    // The passes an exchange sort would take: one per step the furthest-travelling entry must
    // make to the front (the most greater entries ahead of any entry), plus the quiet pass. Each
    // pass shows its number before its comparisons; the screen is drawn only when a key is
    // awaited, so the last number is what the clerk sees, and it is the one returned.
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
    last_pass = passes + 1;
  }

  std::vector<std::uint8_t> sorted(reach * length);
  for (std::size_t r = 0; r < size; ++r) {
    ConstBytes from = entry(order[r]);
    std::copy(from.begin(), from.end(), sorted.begin() + static_cast<std::ptrdiff_t>(r * length));
  }
  const Entry free_entry = EmptyIndexEntryImage(kind);
  for (std::size_t r = size; r < reach; ++r)
    std::copy(free_entry.begin(), free_entry.end(),
              sorted.begin() + static_cast<std::ptrdiff_t>(r * length));
  entries.assign(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(reach * length));
  auto first = std::mismatch(entries.begin(), entries.end(), sorted.begin()).first;
  if (first != entries.end()) {
    const std::size_t lo = static_cast<std::size_t>(first - entries.begin()) / length;
    std::size_t hi = reach;  // one past the last entry that changed
    while (hi > lo && std::equal(sorted.begin() + static_cast<std::ptrdiff_t>((hi - 1) * length),
                                 sorted.begin() + static_cast<std::ptrdiff_t>(hi * length),
                                 entries.begin() + static_cast<std::ptrdiff_t>((hi - 1) * length)))
      --hi;
    index.WriteRange(static_cast<std::int64_t>(lo) + 2,
                     ConstBytes(sorted).subspan(lo * length, (hi - lo) * length));
  }
  Entry header = ReadEntry(index, 1);
  PutIndexMarker(info, header, true);
  PutInt32(header, info.SlotOffset(), static_cast<std::int32_t>(size + 1));
  index.Write(1, header);
  return last_pass;
}

void AddIndexEntries(CustomerIndexes& indexes, const Capacities& caps, const CustomerRecord& record,
                     std::int64_t slot) {
  ImagesInUse in_use(indexes, caps);
  for (IndexImage& image : in_use.images())
    AddEntry(image, KeyBytes(image.info(), record, slot), slot);
  WriteImages(in_use.images());
}

void AddIndexEntries(const DataDir& dir, const Capacities& caps, const CustomerRecord& record,
                     std::int64_t slot) {
  CustomerIndexes indexes(dir);
  AddIndexEntries(indexes, caps, record, slot);
}

void RemoveIndexEntries(CustomerIndexes& indexes, const Capacities& caps,
                        const CustomerRecord& record, std::int64_t slot) {
  ImagesInUse in_use(indexes, caps);
  for (IndexImage& image : in_use.images())
    RemoveEntry(image, KeyBytes(image.info(), record, slot), slot);
  WriteImages(in_use.images());
}

void RemoveIndexEntries(const DataDir& dir, const Capacities& caps, const CustomerRecord& record,
                        std::int64_t slot) {
  CustomerIndexes indexes(dir);
  RemoveIndexEntries(indexes, caps, record, slot);
}

void ChangeIndexEntries(CustomerIndexes& indexes, const Capacities& caps,
                        const CustomerRecord& before, const CustomerRecord& after,
                        std::int64_t slot) {
  ImagesInUse in_use(indexes, caps);
  for (IndexImage& image : in_use.images()) {
    const CustomerIndexInfo& info = image.info();
    Entry old_key = KeyBytes(info, before, slot);
    Entry new_key = KeyBytes(info, after, slot);
    Entry probe(info.record_length, ' ');
    std::copy(old_key.begin(), old_key.end(), probe.begin() + 1);
    if (!KeyEquals(info, probe, new_key)) RemoveEntry(image, old_key, slot);
    AddEntry(image, new_key, slot);
  }
  WriteImages(in_use.images());
}

void MoveIndexEntries(CustomerIndexes& indexes, const Capacities& caps, std::int64_t from,
                      std::int64_t to) {
  if (from == to) return;
  ImagesInUse in_use(indexes, caps);
  for (IndexImage& image : in_use.images()) {
    const CustomerIndexInfo& info = image.info();
    const CustomerIndexKind kind = info.kind;
    bool key_changed = false;
    for (std::int64_t n : image.Naming(from)) {
      Entry e(image.At(n).begin(), image.At(n).end());
      PutInt32(e, info.SlotOffset(), static_cast<std::int32_t>(to));
      if (kind == CustomerIndexKind::Record && GetInt32(e, 1) == from) {
        PutInt32(e, 1, static_cast<std::int32_t>(to));
        key_changed = true;
      }
      image.Put(n, e);
    }
    // Only a changed key can spoil the order; a slot alone does not.
    if (key_changed) image.MarkUnsorted(std::nullopt);
  }
  WriteImages(in_use.images());
}

std::function<void(std::int64_t, std::int64_t)> IndexMoveFollower(CustomerIndexes& indexes,
                                                                  const Capacities& caps) {
  return [&indexes, caps](std::int64_t from, std::int64_t to) {
    MoveIndexEntries(indexes, caps, from, to);
  };
}

std::function<void(std::int64_t, std::int64_t)> IndexMoveFollower(const DataDir& dir,
                                                                  const Capacities& caps) {
  return [dir, caps](std::int64_t from, std::int64_t to) {
    CustomerIndexes indexes(dir);
    MoveIndexEntries(indexes, caps, from, to);
  };
}

bool IndexesHaveRoom(CustomerIndexes& indexes, const Capacities& caps) {
  // A free entry lies after the used ones as a rule: the index's last entry, read alone, is free
  // unless the index is full or damaged. Only then is the index read whole and looked through
  // from the end, and last for an entry naming a slot without a customer.
  const auto free_slots = std::make_shared<const FreeSlots>(indexes.customers());
  for (CustomerIndexKind kind : kMaintained) {
    RecordFile& file = indexes[kind];
    const std::int64_t last = caps.CustomerPrimeSlots;
    if (last >= 2 && last <= file.Count() && !IsUsed(ReadEntry(file, last))) continue;
    IndexImage image(IndexInfo(kind), file, caps, free_slots);
    bool room = false;
    for (std::int64_t n = image.last(); n >= 2 && !room; --n) room = !image.Used(n);
    if (!room && image.FirstFree() == 0) return false;
  }
  return true;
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
  // The order SortIndex leaves: text keys byte by byte, telephone keys as numbers, record-number
  // keys as signed integers.
  const CustomerIndexInfo& info = IndexInfo(kind);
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

std::vector<std::uint8_t> UsedIndexEntry(CustomerIndexKind kind,
                                         const std::vector<std::uint8_t>& key, std::int64_t slot) {
  return UsedEntry(IndexInfo(kind), key, slot);
}

}  // namespace shelfward
