#include "stock/stock_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "stock/stock_file.h"
#include "stock/stock_number.h"
#include "store/operation.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

// In Status it marks a free record; in a next, previous or head flag it says that there is no
// link, whatever number the link field holds.
constexpr std::uint8_t kFree = 254;
constexpr std::uint8_t kUsed = 0;

// The chain fields of the three owned-chain records, read alike.
std::int64_t NextRecord(const PurchaseRecord& r) { return r.NextSlot(); }
// Location links are integers already, so they need no rounding helper. The overloads let
// WalkOwned follow all three record types by one name.
std::int64_t NextRecord(const LocationRecord& r) { return r.NextLink(); }
std::int64_t NextRecord(const ComponentRecord& r) { return r.NextSlot(); }

template <class R>
struct Walk {
  // In chain order. When met_free is set, these are the members before the free record, which is
  // not among them.
  std::vector<ChainMember<R>> members;
  bool met_free = false;  // the walk stopped at a free record
};

std::string OwnerName(const StockRecord& item) {
  // The getter returns the number padded to its field, so the blanks are trimmed before it goes
  // into a message.
  return "stock number " + TrimRight(item.StockNumber());
}

// The members of an owned chain from `head` (0 = none): followed while NextFlag is not 254,
// stopping at a free record. A link outside 1..`slots` or a walk longer than the file is damage.
// `file` is a RecordFile or a FileImage of one: what has name() and Get<R>(record). `owner`, the
// item that owns the chain, is named in the damage notice.
template <class R, class File>
Walk<R> WalkOwned(const File& file, std::int64_t slots, std::int64_t head,
                  const StockRecord& owner) {
  Walk<R> walk;
  // A head of 0 is an empty chain and not damage. Any other head outside the file, a negative one
  // included, fails the range check below.
  if (head == 0) return walk;
  std::int64_t at = head;
  // The range check comes before the read, so a bad link does not reach Get. The step count
  // catches loops: with 3 slots and links 1, 2, 3, 1 the walk reads three records, and the fourth
  // pass has steps = 3 and throws.
  for (std::int64_t steps = 0;; ++steps) {
    if (at < 1 || at > slots)
      throw DamagedFile(file.name() + " is damaged: the chain of " + OwnerName(owner) +
                        " leads to record " + std::to_string(at) + ", outside 1 to " +
                        std::to_string(slots));
    if (steps >= slots)
      throw DamagedFile(file.name() + " is damaged: the chain of " + OwnerName(owner) +
                        " runs longer than the file (a loop of links)");
    R r = file.template Get<R>(at);
    if (r.Status() == kFree) {
      walk.met_free = true;
      return walk;
    }
    walk.members.push_back({at, r});
    // The flag ends the chain, not the link. A record whose flag says there is a successor but
    // whose link is 0 therefore counts as damage.
    if (r.NextFlag() == kFree) return walk;
    at = NextRecord(r);
  }
}

// The first `count` records of a file (at most the file's), in one read.
template <class R>
std::vector<R> ReadAll(const RecordFile& file, std::int64_t count) {
  // A negative count becomes 0, and a file shorter than its capacity gives fewer records than
  // asked for. Callers must go by the size of the result, not by count.
  const auto n = static_cast<std::size_t>(
      std::max<std::int64_t>(0, std::min<std::int64_t>(count, file.Count())));
  std::vector<std::uint8_t> bytes(n * R::kLength);
  file.ReadRange(1, bytes);
  std::vector<R> out(n);
  for (std::size_t i = 0; i < n; ++i)
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * R::kLength), R::kLength,
                out[i].bytes.begin());
  return out;
}

// The first `count` records of a file (at most the file's) as bytes, in one read.
std::vector<std::uint8_t> ReadAllBytes(const RecordFile& file, std::int64_t count) {
  // Clamped as in ReadAll, but the record length comes from the file, because the bytes stay
  // untyped here.
  const auto n = static_cast<std::size_t>(
      std::max<std::int64_t>(0, std::min<std::int64_t>(count, file.Count())));
  std::vector<std::uint8_t> bytes(n * file.RecordLength());
  file.ReadRange(1, bytes);
  return bytes;
}

// The records of a file read whole (ReadAllBytes), answering Get as the file would: a record
// past the part read (a file shorter than its capacity) is asked of the file itself.
struct FileImage {
  // Both members are references, so the file and the bytes must outlive the image. StockImage
  // builds one for the length of a single call.
  const RecordFile& file;
  const std::vector<std::uint8_t>& bytes;

  const std::string& name() const { return file.name(); }
  template <class R>
  R Get(std::int64_t n) const {
    // Record n ends at byte n * kLength. With 140-byte records and 1400 bytes read, record 10
    // still comes from memory and record 11 from the file. Numbers below 1 also go to the file, so
    // they are met there as they would be without an image.
    if (n < 1 || static_cast<std::size_t>(n) * R::kLength > bytes.size()) return file.Get<R>(n);
    R r;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>((n - 1) * R::kLength), R::kLength,
                r.bytes.begin());
    return r;
  }
};

// The readers of an item's lots and locations, on a file or on an image of it.
template <class File>
LotTotals TotalsIn(const File& purchases, const Capacities& caps, const StockRecord& item) {
  LotTotals t;
  if (item.PurchaseFlag() == kFree) return t;
  const auto walk =
      WalkOwned<PurchaseRecord>(purchases, caps.PurchaseSlots, item.PurchaseHeadSlot(), item);
  // A chain that runs into a free record yields the untouched totals, not the sum of the lots
  // before it. Lots() does return those lots, so the two can differ for such an item.
  if (walk.met_free) return t;
  for (const Lot& lot : walk.members) {
    const PurchaseRecord& r = lot.data;
    t.quantity += r.PurchaseQuantity();
    // The product is formed in double, which holds the product of two singles without rounding.
    t.cost += static_cast<double>(r.PurchasePrice()) * static_cast<double>(r.PurchaseQuantity());
  }
  // The average is weighted by quantity: 10 at 2.00 and 30 at 4.00 cost 140 for 40 pieces, so 3.50
  // each. The test for 0 covers an empty chain, lots that are used up and quantities that cancel
  // out.
  t.average = t.quantity == 0 ? 0 : t.cost / static_cast<double>(t.quantity);
  return t;
}

template <class File>
std::vector<Place> LocationsIn(const File& locations, const Capacities& caps,
                               const StockRecord& item) {
  // The flag decides before the head is looked at, so a head left over from an earlier chain does
  // no harm.
  if (item.LocationFlag() == kFree) return {};
  return WalkOwned<LocationRecord>(locations, caps.LocationSlots, item.LocationHeadSlot(), item)
      .members;
}

template <class File>
std::string FirstLocationTextIn(const File& locations, const Capacities& caps,
                                const StockRecord& item) {
  // Reads just the head record and does not walk the chain, so damage further along does not stop
  // a listing that needs one text.
  if (item.LocationFlag() == kFree || item.LocationHeadSlot() == 0) return "";
  const std::int64_t head = item.LocationHeadSlot();
  // The same range check as in WalkOwned, repeated because this path does not go through it. A
  // head of 0 has already returned above.
  if (head < 1 || head > caps.LocationSlots)
    throw DamagedFile(std::string(kLocationFileName) + " is damaged: the chain of " +
                      OwnerName(item) + " leads to record " + std::to_string(head));
  const LocationRecord r = locations.template Get<LocationRecord>(head);
  return r.Status() == kFree ? "" : r.LocationText();
}

// Records first .. last (counted from 0) of a file read whole into `bytes`, written back in one
// write: the span an edit of the image changed. Nothing when it changed nothing (first > last).
void WriteSpan(RecordFile& file, std::span<const std::uint8_t> bytes, std::size_t first,
               std::size_t last) {
  if (first > last) return;
  const std::size_t length = file.RecordLength();
  file.WriteRange(static_cast<std::int64_t>(first) + 1,
                  bytes.subspan(first * length, (last - first + 1) * length));
}

// The span of records an edit of a file's image changed.
struct ChangedSpan {
  std::size_t first = std::numeric_limits<std::size_t>::max();
  std::size_t last = 0;
  void Mark(std::size_t n) {
    first = std::min(first, n);
    last = std::max(last, n);
  }
};

// Sets record n (from 0) of an image to `r`, marking it changed when its bytes differ.
template <class R>
void PutInImage(std::vector<std::uint8_t>& bytes, std::size_t n, const R& r, ChangedSpan& changed) {
  const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(n * R::kLength);
  if (std::equal(r.bytes.begin(), r.bytes.end(), at)) return;
  std::copy(r.bytes.begin(), r.bytes.end(), at);
  changed.Mark(n);
}

template <class R>
R RecordInImage(const std::vector<std::uint8_t>& bytes, std::size_t n) {
  R r;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(n * R::kLength), R::kLength,
              r.bytes.begin());
  return r;
}

// The first record whose Status is not 0 among `count` records from `start` upwards, wrapping
// from `slots` to 1; nothing when every record of the round is in use.
template <class R>
std::optional<std::int64_t> FreeFrom(const RecordFile& file, std::int64_t slots,
                                     std::int64_t start) {
  // The whole file is read once, so the search itself needs no further file access. An empty file
  // gives a count of 0 and no result.
  const std::vector<R> all = ReadAll<R>(file, slots);
  const auto count = static_cast<std::int64_t>(all.size());
  std::int64_t at = start;
  for (std::int64_t i = 0; i < count; ++i) {
    // Wraps at the number of records really read. A start one past the end is therefore fine:
    // after a tail at record 5 of 5 the search starts at 6 and goes on at 1. start must be at
    // least 1.
    if (at > count) at = 1;
    if (all[static_cast<std::size_t>(at - 1)].Status() != kUsed) return at;
    ++at;
  }
  return std::nullopt;
}

// The data fields of an item (everything but the key and the chain and owner fields).
void CopyItemData(const StockRecord& from, StockRecord& to) {
  to.SetDescription(TrimRight(from.Description()));
  to.SetUnitCode(from.UnitCode());
  to.SetTaxable(from.Taxable());
  for (int i = 1; i <= 5; ++i) to.SetPrice(i, from.Price(i));
  for (int i = 1; i <= 4; ++i) to.SetBreak(i, from.Break(i));
  to.SetReorderLevel(from.ReorderLevel());
  // The form lays out at most four breaks, and a count above four would price every quantity
  // at the first price: the count kept is the number of breaks the form shows.
  const char count = from.BreakCount();
  to.SetBreakCount(count > '4' && count <= '9' ? '4' : count);
}

// 15 is the width of the location text and of a component number. FollowMove cuts a stock number,
// up to 20 characters long, in the same way to compare it with a stored component number.
std::string Cut15Upper(std::string_view text) {
  std::string s = UpperCase(text);
  if (s.size() > 15) s.resize(15);
  return s;
}

// Whether a component record names `item` by its stock number (kept cut to 15 characters).
bool NamesItem(const ComponentRecord& c, const StockRecord& item) {
  return TrimRight(c.ComponentNumber()) == Cut15Upper(TrimRight(item.StockNumber()));
}

}  // namespace

// --- What is kept from one operation to the next ------------------------------------------------

// STOCK.INX read whole, with where its entries end (the first free one) and, for each slot, the
// entry before the end naming it.
struct StockStore::IndexImage {
  static constexpr std::size_t kLength = StockIndexEntry::kLength;
  std::vector<std::uint8_t> bytes;
  std::size_t live = 0;
  std::vector<std::int32_t> entry_of;  // by slot, 1..StockSlots; -1 none
  bool unique = true;                  // no slot is named by two entries before the end
  bool looked_up = false;  // `live` and `entry_of` are known (only for an image that is kept)
  std::optional<std::uint64_t> mark;  // STOCK.INX's change mark for these bytes

  std::size_t Count() const { return bytes.size() / kLength; }
  bool Used(std::size_t n) const { return bytes[n * kLength + StockIndexEntry::kStatus] != kFree; }
  std::int64_t SlotAt(std::size_t n) const {
    return RecordNumberOf(
        GetSingle(ConstBytes(bytes).subspan(n * kLength, kLength), StockIndexEntry::kSlot));
  }
  bool InRange(std::int64_t slot) const {
    return slot >= 1 && slot < static_cast<std::int64_t>(entry_of.size());
  }
  // Entry n named by the slot it leads to; `check`: another entry already named there makes the
  // image one the lookups cannot serve.
  void Note(std::size_t n, bool check) {
    const std::int64_t slot = SlotAt(n);
    if (!InRange(slot)) return;
    std::int32_t& at = entry_of[static_cast<std::size_t>(slot)];
    if (check && at >= 0 && static_cast<std::size_t>(at) != n) unique = false;
    at = static_cast<std::int32_t>(n);
  }
  // Entries in use right after the end (past a gap the last edit closed) are before it now.
  void Extend() {
    while (live < Count() && Used(live)) Note(live++, true);
  }
  void Scan(std::int64_t slots) {
    entry_of.assign(static_cast<std::size_t>(slots) + 1, -1);
    unique = true;
    looked_up = true;
    live = 0;
    Extend();
  }

  // The edit RewriteIndex describes, on entries `start` up to the end: the entries before
  // `start` neither name `drop` nor `from`. Returns the entries in use after it.
  std::size_t Rewrite(std::size_t start, std::int64_t drop, std::int64_t from, std::int64_t to,
                      const StockIndexEntry* append, ChangedSpan& changed) {
    // Edited in place: an entry moves only downwards (over one taken out), so each is read
    // before anything is written over it.
    const std::size_t count = Count();
    std::size_t end = start, kept = start;
    for (; end < count; ++end) {
      StockIndexEntry e = RecordInImage<StockIndexEntry>(bytes, end);
      if (e.Status() == kFree) break;
      if (e.SlotNumber() == drop) continue;
      if (from != 0 && e.SlotNumber() == from) e.SetSlot(static_cast<float>(to));
      PutInImage(bytes, kept++, e, changed);
    }
    // A full index silently goes without the new entry.
    if (append && kept < count) PutInImage(bytes, kept++, *append, changed);
    const std::size_t used = kept;
    // The entries that moved down leave free ones behind them, up to the old end.
    const StockIndexEntry empty = StockIndexEntry::Empty();
    while (kept < end) PutInImage(bytes, kept++, empty, changed);
    return used;
  }

  // The same, served by the lookups when they can: the entries naming `drop` and `from` found
  // without reading those before them, the rest left as they are when none is taken out.
  void Edit(std::int64_t slots, std::int64_t drop, std::int64_t from, std::int64_t to,
            const StockIndexEntry* append, ChangedSpan& changed) {
    // What the store asks: a move re-points `from` to the slot it drops (`to`), an add appends
    // an entry for the slot it drops.
    const bool served = looked_up && unique && InRange(drop) &&
                        (from == 0 || (InRange(from) && to == drop && from != to)) &&
                        (append == nullptr || append->SlotNumber() == drop);
    if (!served) {
      Rewrite(0, drop, from, to, append, changed);
      if (looked_up) Scan(slots);
      return;
    }
    const std::int32_t at_drop = entry_of[static_cast<std::size_t>(drop)];
    const std::int32_t at_from = from != 0 ? entry_of[static_cast<std::size_t>(from)] : -1;
    if (at_drop < 0) {
      // Nothing taken out: the entry naming `from` re-pointed, the new one after the end.
      if (at_from >= 0) {
        const auto n = static_cast<std::size_t>(at_from);
        StockIndexEntry e = RecordInImage<StockIndexEntry>(bytes, n);
        e.SetSlot(static_cast<float>(to));
        PutInImage(bytes, n, e, changed);
        entry_of[static_cast<std::size_t>(from)] = -1;
        entry_of[static_cast<std::size_t>(to)] = at_from;
      }
      if (append && live < Count()) {
        PutInImage(bytes, live, *append, changed);
        entry_of[static_cast<std::size_t>(drop)] = static_cast<std::int32_t>(live);
        ++live;
        Extend();
      }
      return;
    }
    const auto start =
        static_cast<std::size_t>(at_from >= 0 ? std::min(at_drop, at_from) : at_drop);
    entry_of[static_cast<std::size_t>(drop)] = -1;
    if (from != 0) entry_of[static_cast<std::size_t>(from)] = -1;
    live = Rewrite(start, drop, from, to, append, changed);
    // Every slot is still named once: the entries from `start` are where they went now.
    for (std::size_t n = start; n < live; ++n) Note(n, false);
    Extend();
  }
};

namespace {

// UNIT.DAT read whole.
struct PartsImage {
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> mark;  // UNIT.DAT's change mark for these bytes
};

constexpr std::string_view kParkedImages = "stock images";

}  // namespace

// What one store leaves to the next one of its folder.
struct StockStore::Images {
  int stock_slots = 0;
  int component_slots = 0;
  std::optional<IndexImage> index;
  std::optional<PartsImage> parts;
};

struct StockStore::Kept {
  Images images;
  // The open operation of the store: how deep its scopes are, and whether it may keep what it
  // reads (it began the folder's operation and both files have marks).
  int depth = 0;
  bool keeping = false;
  std::optional<std::uint64_t> begin_index_mark, begin_parts_mark;
  // The writes of STOCK.INX the operation holds from before the image was taken, and those the
  // image made since.
  std::uint64_t index_held_base = 0, index_writes = 0;
  bool writes_index = false, writes_parts = false;
  // The spans the operation's index edits changed, not yet written.
  std::vector<std::pair<std::size_t, std::size_t>> index_changed;

  void Forget() noexcept {
    images.index.reset();
    images.parts.reset();
  }
};

// One operation of the store (OperationScope), bracketed for what is kept: only the store's
// outermost one decides.
class StockStore::Operation {
 public:
  Operation(StockStore& store, std::initializer_list<RecordFile*> files)
      : store_(store),
        kept_(*store.kept_),
        outermost_(kept_.depth == 0),
        opens_folder_(store.inst_.dir.ActiveScope() == nullptr),
        scope_(store.inst_.dir, files) {
    if (outermost_) Begin();
    ++kept_.depth;
  }
  ~Operation() {
    --kept_.depth;
    if (outermost_ && !committed_) {
      // The images may hold changes the files never got.
      kept_.Forget();
      kept_.keeping = false;
      kept_.index_changed.clear();
    }
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  void Commit() {
    if (!outermost_) {
      scope_.Commit();
      return;
    }
    BeforeCommit();
    scope_.Commit();
    committed_ = true;
    Committed();
  }

 private:
  void Begin() {
    kept_.keeping = false;
    kept_.index_changed.clear();
    kept_.index_writes = 0;
    Images& images = kept_.images;
    // Inside an operation the store did not open, the commit is not the store's to see.
    if (!opens_folder_) {
      kept_.Forget();
      return;
    }
    const auto index_mark = store_.index_.ChangeMark();
    const auto parts_mark = store_.components_.ChangeMark();
    if (!index_mark || !parts_mark) {
      kept_.Forget();
      return;
    }
    // Written by anyone else since: read again.
    if (images.index && images.index->mark != index_mark) images.index.reset();
    if (images.parts && images.parts->mark != parts_mark) images.parts.reset();
    kept_.begin_index_mark = index_mark;
    kept_.begin_parts_mark = parts_mark;
    kept_.index_held_base = store_.inst_.dir.Writes().HeldWriteCount(store_.index_.name());
    kept_.keeping = true;
  }
  void BeforeCommit() {
    if (!kept_.keeping) return;
    const FolderWrites& writes = store_.inst_.dir.Writes();
    Images& images = kept_.images;
    // Every write of STOCK.INX in this operation came from the image, or the image is not the
    // file.
    if (images.index &&
        writes.HeldWriteCount(store_.index_.name()) - kept_.index_held_base != kept_.index_writes)
      images.index.reset();
    if (images.parts) {
      std::vector<std::uint8_t> unused;
      store_.PartsNow(unused);  // brought up to what the operation wrote
    }
    kept_.writes_index = writes.Holds(store_.index_.name());
    kept_.writes_parts = writes.Holds(store_.components_.name());
  }
  void Committed() {
    Images& images = kept_.images;
    if (!kept_.keeping) {
      kept_.Forget();
      return;
    }
    // The commit wrote each file the operation held writes of: its mark went up by one.
    if (images.index) images.index->mark = *kept_.begin_index_mark + (kept_.writes_index ? 1 : 0);
    if (images.parts) images.parts->mark = *kept_.begin_parts_mark + (kept_.writes_parts ? 1 : 0);
    kept_.keeping = false;
  }

  StockStore& store_;
  Kept& kept_;
  bool outermost_;
  bool opens_folder_;
  OperationScope scope_;
  bool committed_ = false;
};

StockStore::IndexImage& StockStore::Index() {
  Kept& k = *kept_;
  if (!k.images.index) {
    IndexImage image;
    image.bytes = ReadAllBytes(index_, inst_.caps.StockSlots);
    // An image read for this operation alone is edited as the entries come.
    if (k.keeping) {
      image.Scan(inst_.caps.StockSlots);
      image.mark = k.begin_index_mark;
    }
    k.images.index = std::move(image);
    // What the operation wrote of the index before it was read is in the image: only the
    // image's own writes may follow.
    k.index_held_base = inst_.dir.Writes().HeldWriteCount(index_.name());
    k.index_writes = 0;
  }
  return *k.images.index;
}

std::vector<std::uint8_t>& StockStore::PartsNow(std::vector<std::uint8_t>& own) const {
  Kept& k = *kept_;
  std::optional<PartsImage>& parts = k.images.parts;
  if (k.depth > 0) {
    if (!parts) {
      parts = PartsImage{ReadAllBytes(components_, inst_.caps.ComponentSlots),
                         k.keeping ? k.begin_parts_mark : std::nullopt};
      return parts->bytes;
    }
    // The records the operation wrote, as it sees them.
    const std::size_t length = ComponentRecord::kLength;
    const std::size_t records = parts->bytes.size() / length;
    for (auto [offset, size] : inst_.dir.Writes().HeldRanges(components_.name())) {
      if (size == 0) continue;
      const std::size_t first = offset / length;
      const std::size_t last = std::min<std::size_t>((offset + size - 1) / length, records - 1);
      if (first >= records) continue;
      components_.ReadRange(
          static_cast<std::int64_t>(first) + 1,
          std::span(parts->bytes).subspan(first * length, (last - first + 1) * length));
    }
    return parts->bytes;
  }
  // No operation open: the folder's committed state, which the mark names.
  if (inst_.dir.ActiveScope() == nullptr) {
    if (const auto mark = components_.ChangeMark()) {
      if (!parts || parts->mark != mark)
        parts = PartsImage{ReadAllBytes(components_, inst_.caps.ComponentSlots), mark};
      return parts->bytes;
    }
  }
  own = ReadAllBytes(components_, inst_.caps.ComponentSlots);
  return own;
}

bool StockStore::KeepsImages() const {
  return kept_->images.index.has_value() || kept_->images.parts.has_value();
}

StockStore::StockStore(const Installation& inst, std::function<void()> getting_stocks)
    : inst_(inst),
      getting_stocks_(std::move(getting_stocks)),
      stock_(inst.dir.OpenRecords(kStockFileName, StockRecord::kLength)),
      index_([&inst] {
        if (!inst.dir.Exists(kStockIndexFileName)) {
          const StockIndexEntry empty = StockIndexEntry::Empty();
          std::string whole;
          whole.reserve(static_cast<std::size_t>(inst.caps.StockSlots) * empty.kLength);
          for (int n = 0; n < inst.caps.StockSlots; ++n)
            whole.append(reinterpret_cast<const char*>(empty.bytes.data()), empty.kLength);
          inst.dir.ReplaceWhole(kStockIndexFileName, whole);
        }
        return inst.dir.OpenRecords(kStockIndexFileName, StockIndexEntry::kLength);
      }()),
      purchases_(inst.dir.OpenRecords(kPurchaseFileName, PurchaseRecord::kLength)),
      locations_(inst.dir.OpenRecords(kLocationFileName, LocationRecord::kLength)),
      components_(inst.dir.OpenRecords(kComponentFileName, ComponentRecord::kLength)),
      kept_(std::make_unique<Kept>()) {
  kept_->images.stock_slots = inst.caps.StockSlots;
  kept_->images.component_slots = inst.caps.ComponentSlots;
  // What the last store of this folder kept; the marks decide at the next operation whether it
  // still holds.
  if (auto images = inst_.dir.Writes().TakeParked<Images>(kParkedImages);
      images && images->stock_slots == inst.caps.StockSlots &&
      images->component_slots == inst.caps.ComponentSlots)
    kept_->images = std::move(*images);
}

StockStore::~StockStore() {
  // Only between operations: inside one the images may hold what is never committed.
  if (kept_->depth == 0 && KeepsImages())
    inst_.dir.Writes().parked[std::string(kParkedImages)] =
        std::make_shared<Images>(std::move(kept_->images));
}

// --- Items --------------------------------------------------------------------------------------

std::optional<FoundItem> StockStore::FindItem(std::string_view number) const {
  std::int64_t slot = StockHomeSlot(number, inst_.caps);
  StockRecord r;
  if (SeekStockSlot(stock_, inst_.caps, number, slot, SeekMode::Other, r.bytes) !=
      SeekResult::RecordFound)
    return std::nullopt;
  return FoundItem{slot, r};
}

StockRecord StockStore::ItemAt(std::int64_t slot) const { return stock_.Get<StockRecord>(slot); }

StoreResult StockStore::AddItem(std::string_view number, const StockRecord& item,
                                std::int64_t& slot) {
  Operation op(*this, {&stock_, &index_, &purchases_, &locations_, &components_});
  IndexEdits index_edits(*this);
  const std::int64_t home = StockHomeSlot(number, inst_.caps);
  std::int64_t at = home;
  StockRecord r;
  const SeekResult result = SeekStockSlot(
      stock_, inst_.caps, number, at, SeekMode::Add, r.bytes,
      [this](std::int64_t from, std::int64_t to) { FollowMove(from, to); }, getting_stocks_);
  if (result == SeekResult::FileFull) return StoreResult::FileFull;
  if (result == SeekResult::RecordFound)
    throw std::logic_error("AddItem of a stock number that is on file");
  // The slot as the reservation left it: its PrevFlag / PrevLink stay.
  r = stock_.Get<StockRecord>(at);
  CopyItemData(item, r);
  r.SetAssembly(item.IsAssembly());
  r.SetStatus(kUsed);
  r.SetStockNumber(UpperCase(number));
  r.SetNextFlag(kFree);
  r.SetNextLink(0);
  r.SetHomeSlot(static_cast<float>(home));
  stock_.Put(at, r);
  AddIndexEntryInScope(number, at);
  index_edits.Write();
  op.Commit();
  slot = at;
  return StoreResult::Done;
}

void StockStore::ChangeItem(std::int64_t slot, const StockRecord& item, bool assembly) {
  Operation op(*this, {&stock_, &components_});
  StockRecord r = stock_.Get<StockRecord>(slot);
  CopyItemData(item, r);
  stock_.Put(slot, r);
  const bool was_assembly = r.IsAssembly();
  if (was_assembly && !assembly) {
    ReleaseAllComponents(slot);
  } else if (!was_assembly && assembly) {
    r = stock_.Get<StockRecord>(slot);
    r.SetAssembly(true);
    stock_.Put(slot, r);
  }
  op.Commit();
}

void StockStore::ReleaseAllComponents(std::int64_t slot) {
  StockRecord r = stock_.Get<StockRecord>(slot);
  const std::int64_t head = r.ComponentHeadSlot();
  if (head != 0) {
    // Checks the whole chain before the first release.
    const auto walk = WalkOwned<ComponentRecord>(components_, inst_.caps.ComponentSlots, head, r);
    for (std::size_t i = 0; i < walk.members.size(); ++i)
      ReleaseComponentRecord(components_, inst_.caps, head);
  }
  r = stock_.Get<StockRecord>(slot);
  r.SetAssembly(false);
  r.SetComponentHead(0);
  stock_.Put(slot, r);
}

std::vector<std::string> StockStore::AssembliesUsing(std::int64_t slot) const {
  std::vector<std::string> used_by;
  if (!AnyComponentMayName(slot)) return used_by;
  const std::vector<StockRecord> items = ReadAll<StockRecord>(stock_, inst_.caps.StockSlots);
  if (slot < 1 || slot > static_cast<std::int64_t>(items.size())) return used_by;
  const StockRecord& item = items[static_cast<std::size_t>(slot - 1)];
  if (item.Status() == kFree) return used_by;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const StockRecord& a = items[i];
    if (static_cast<std::int64_t>(i) + 1 == slot || a.Status() == kFree || !a.IsAssembly())
      continue;
    std::vector<Part> parts;
    try {
      parts = Components(a);
    } catch (const DamagedFile&) {
      continue;  // that assembly's own damage is not this item's to report
    }
    for (const Part& p : parts)
      if (p.data.ComponentSlotNumber() == slot && NamesItem(p.data, item)) {
        used_by.push_back(TrimRight(a.StockNumber()));
        break;
      }
  }
  return used_by;
}

bool StockStore::AnyComponentMayName(std::int64_t slot) const {
  // A UNIT.DAT shorter than its capacity: a walk may ask a record past its end, which only the
  // walks themselves answer as they should.
  if (components_.Count() < inst_.caps.ComponentSlots) return true;
  if (slot < 1 || slot > stock_.Count()) return false;
  const StockRecord item = stock_.Get<StockRecord>(slot);
  if (item.Status() == kFree) return false;
  // Every component an assembly's walk lists is a record of UNIT.DAT that is not free.
  std::vector<std::uint8_t> own;
  const std::vector<std::uint8_t>& parts = PartsNow(own);
  for (std::size_t n = 0; n < parts.size() / ComponentRecord::kLength; ++n) {
    if (parts[n * ComponentRecord::kLength + ComponentRecord::kStatus] == kFree) continue;
    const ComponentRecord c = RecordInImage<ComponentRecord>(parts, n);
    if (c.ComponentSlotNumber() == slot && NamesItem(c, item)) return true;
  }
  return false;
}

DeleteResult StockStore::DeleteItem(std::int64_t slot) {
  DeleteResult result;
  result.used_by = AssembliesUsing(slot);
  if (!result.used_by.empty()) return result;
  Operation op(*this, {&stock_, &index_, &purchases_, &locations_, &components_});
  StockRecord r = stock_.Get<StockRecord>(slot);
  // Each chain is checked whole before its first release; releasing the head moves its
  // successor into it, so the head's record number is released once per member.
  if (r.PurchaseFlag() != kFree && r.PurchaseHeadSlot() != 0) {
    const auto lots =
        WalkOwned<PurchaseRecord>(purchases_, inst_.caps.PurchaseSlots, r.PurchaseHeadSlot(), r);
    for (std::size_t i = 0; i < lots.members.size(); ++i)
      ReleasePurchaseRecord(purchases_, stock_, inst_.caps, r.PurchaseHeadSlot(), SeekMode::Other,
                            slot, {});
    if (lots.met_free) {
      // A chain cut short by a free record: the item keeps no lots.
      StockRecord now = stock_.Get<StockRecord>(slot);
      now.SetPurchaseFlag(kFree);
      now.SetPurchaseHead(0);
      stock_.Put(slot, now);
    }
  }
  if (r.LocationFlag() != kFree && r.LocationHeadSlot() != 0) {
    const auto places =
        WalkOwned<LocationRecord>(locations_, inst_.caps.LocationSlots, r.LocationHeadSlot(), r);
    for (std::size_t i = 0; i < places.members.size(); ++i)
      ReleaseLocationRecord(locations_, stock_, inst_.caps, r.LocationHeadSlot(), slot, {});
  }
  ReleaseAllComponents(slot);
  {
    IndexEdits index_edits(*this);
    ReleaseStockSlot(stock_, inst_.caps, slot, SeekMode::Other,
                     [this](std::int64_t from, std::int64_t to) { FollowMove(from, to); });
    index_edits.Write();
  }
  op.Commit();
  result.deleted = true;
  return result;
}

// --- Purchase lots ------------------------------------------------------------------------------

std::vector<Lot> StockStore::Lots(const StockRecord& item) const {
  // An item without lots returns before the head is looked at. A chain cut short by a free record
  // gives the lots before it, without any sign of the cut.
  if (item.PurchaseFlag() == kFree) return {};
  return WalkOwned<PurchaseRecord>(purchases_, inst_.caps.PurchaseSlots, item.PurchaseHeadSlot(),
                                   item)
      .members;
}

LotTotals LotTotalsIn(const RecordFile& purchases, const Capacities& caps,
                      const StockRecord& item) {
  return TotalsIn(purchases, caps, item);
}

LotTotals StockStore::Totals(const StockRecord& item) const {
  return TotalsIn(purchases_, inst_.caps, item);
}

// Walks the whole lot chain on each call. Where quantity and average are both needed, one call of
// Totals saves the second walk.
float StockStore::OnHandQuantity(const StockRecord& item) const { return Totals(item).quantity; }

double StockStore::AverageUnitCost(const StockRecord& item) const { return Totals(item).average; }

StoreResult StockStore::AddLot(std::int64_t item_slot, std::string_view typed_number, float date,
                               float quantity, float price) {
  Operation op(*this, {&stock_, &purchases_});
  StockRecord item = stock_.Get<StockRecord>(item_slot);
  const auto lots = Lots(item);
  const std::int64_t slots = inst_.caps.PurchaseSlots;
  const std::int64_t start = lots.empty() ? 1 : lots.back().record + 1;
  const auto free = FreeFrom<PurchaseRecord>(purchases_, slots, start);
  if (!free) return StoreResult::FileFull;
  PurchaseRecord r = purchases_.Get<PurchaseRecord>(*free);
  r.SetStatus(kUsed);
  r.SetNextFlag(kFree);
  r.SetNextLink(0);
  if (lots.empty()) {
    r.SetPrevFlag(kFree);
    r.SetPrevLink(0);
  } else {
    r.SetPrevFlag(kUsed);
    r.SetPrevLink(static_cast<float>(lots.back().record));
  }
  r.SetStockNumber(typed_number);
  r.SetPurchaseDate(date);
  r.SetPurchaseQuantity(quantity);
  r.SetPurchasePrice(price);
  r.SetStockSlot(static_cast<float>(item_slot));
  purchases_.Put(*free, r);
  if (lots.empty()) {
    item.SetPurchaseFlag(kUsed);
    item.SetPurchaseHead(static_cast<float>(*free));
    stock_.Put(item_slot, item);
  } else {
    PurchaseRecord tail = purchases_.Get<PurchaseRecord>(lots.back().record);
    tail.SetNextFlag(kUsed);
    tail.SetNextLink(static_cast<float>(*free));
    purchases_.Put(lots.back().record, tail);
  }
  op.Commit();
  return StoreResult::Done;
}

void StockStore::ChangeLot(std::int64_t record, float date, float price, float quantity) {
  Operation op(*this, {&purchases_});
  PurchaseRecord r = purchases_.Get<PurchaseRecord>(record);
  r.SetPurchaseDate(date);
  r.SetPurchasePrice(price);
  r.SetPurchaseQuantity(quantity);
  purchases_.Put(record, r);
  op.Commit();
}

void StockStore::SetLotQuantity(std::int64_t record, float quantity) {
  Operation op(*this, {&purchases_});
  PurchaseRecord r = purchases_.Get<PurchaseRecord>(record);
  r.SetPurchaseQuantity(quantity);
  purchases_.Put(record, r);
  op.Commit();
}

void StockStore::ReleaseLot(std::int64_t item_slot, std::int64_t record) {
  Operation op(*this, {&stock_, &purchases_});
  ReleasePurchaseRecord(purchases_, stock_, inst_.caps, record, SeekMode::Other, item_slot, {});
  op.Commit();
}

std::optional<Lot> StockStore::OldestLot(const StockRecord& item) const {
  constexpr float kNoDateYet = 999999;
  float smallest = kNoDateYet;
  std::optional<Lot> chosen;
  for (const Lot& lot : Lots(item)) {
    const float date = lot.data.PurchaseDate();
    if (date > 0 && date < smallest) {
      smallest = date;
      chosen = lot;
    }
  }
  return chosen;
}

void StockStore::TakeFromLots(std::int64_t item_slot, float q) {
  Operation op(*this, {&stock_, &purchases_});
  StockRecord item = ItemAt(item_slot);
  // Every pass removes a lot or ends the deduction, so the passes are bounded by the lots.
  while (q > 0) {
    const std::optional<Lot> chosen = OldestLot(item);
    if (!chosen) break;  // no lots, or none with a usable date number

    float left = chosen->data.PurchaseQuantity();
    if (q >= left) {
      q -= left;
      left = 0;
    } else {
      left -= q;
      q = 0;
    }
    if (left == 0) {
      ReleaseLot(item_slot, chosen->record);
      item = ItemAt(item_slot);  // the release of its last lot clears its PurchaseFlag / Head
    } else {
      SetLotQuantity(chosen->record, left);
    }
  }
  op.Commit();
}

// --- Locations ----------------------------------------------------------------------------------

std::vector<Place> StockStore::Locations(const StockRecord& item) const {
  return LocationsIn(locations_, inst_.caps, item);
}

std::string StockStore::FirstLocationText(const StockRecord& item) const {
  return FirstLocationTextIn(locations_, inst_.caps, item);
}

namespace {

// Record numbers for `count` new members: the first free one from record 1, each further one
// the next free one above the previous. Fewer free records than wanted: nothing.
template <class R>
std::optional<std::vector<std::int64_t>> FreeRecords(const RecordFile& file, std::int64_t slots,
                                                     std::size_t count) {
  // With records 1 and 3 in use out of 4, a request for two gives 2 and 4, and a request for three
  // gives nothing. The numbers come out in ascending order.
  std::vector<std::int64_t> out;
  const std::vector<R> all = ReadAll<R>(file, slots);
  for (std::size_t i = 0; i < all.size() && out.size() < count; ++i)
    if (all[i].Status() != kUsed) out.push_back(static_cast<std::int64_t>(i) + 1);
  if (out.size() < count) return std::nullopt;
  return out;
}

// Writes `count` new members of an owned chain after `tail` (0: they start a new chain), each
// filled by `fill(i, record)`, and links the tail to the first. Returns the first new record,
// or nothing (and writes nothing) when the file has too few free records.
template <class R, class Fill>
std::optional<std::int64_t> AppendMembers(RecordFile& file, std::int64_t slots, std::int64_t tail,
                                          std::size_t count, Fill fill) {
  using Link = decltype(R{}.NextLink());
  // All the numbers are known before the first write, so a file that is too full stays untouched
  // and each member can name its successor at once. count must be at least 1, since at[0] is read
  // below.
  const auto records = FreeRecords<R>(file, slots, count);
  if (!records) return std::nullopt;
  const auto& at = *records;
  for (std::size_t i = 0; i < count; ++i) {
    // fill works on the record as it is on file, so bytes it does not set survive. Status and
    // links are set after it and override anything it put there.
    R r = file.Get<R>(at[i]);
    fill(i, r);
    r.SetStatus(kUsed);
    // With tail 5 and new records 2 and 4, record 2 gets previous 5 and next 4, record 4 gets
    // previous 2 and no next, and record 5 is then linked to 2.
    const std::int64_t prev = i > 0 ? at[i - 1] : tail;
    r.SetPrevFlag(prev ? kUsed : kFree);
    r.SetPrevLink(static_cast<Link>(prev));
    const std::int64_t next = i + 1 < count ? at[i + 1] : 0;
    r.SetNextFlag(next ? kUsed : kFree);
    // Link is the record's own link type: an integer for locations, a single for components.
    r.SetNextLink(static_cast<Link>(next));
    file.Put(at[i], r);
  }
  // A tail of 0 means a new chain. No older record points to it yet, so the caller must store the
  // returned number as the item's head.
  if (tail != 0) {
    R t = file.Get<R>(tail);
    t.SetNextFlag(kUsed);
    t.SetNextLink(static_cast<Link>(at[0]));
    file.Put(tail, t);
  }
  return at[0];
}

}  // namespace

StoreResult StockStore::AddLocations(std::int64_t item_slot, std::string_view typed_number,
                                     const std::vector<NewPlace>& places) {
  if (places.empty()) return StoreResult::Done;
  Operation op(*this, {&stock_, &locations_});
  StockRecord item = stock_.Get<StockRecord>(item_slot);
  const auto existing = Locations(item);
  const auto first = AppendMembers<LocationRecord>(
      locations_, inst_.caps.LocationSlots, existing.empty() ? 0 : existing.back().record,
      places.size(), [&](std::size_t i, LocationRecord& r) {
        r.SetLocationText(Cut15Upper(places[i].text));
        r.SetLocationQuantity(places[i].quantity);
        r.SetStockNumber(typed_number);
        r.SetStockSlot(static_cast<std::int32_t>(item_slot));
      });
  if (!first) return StoreResult::FileFull;
  if (existing.empty()) {
    item.SetLocationFlag(kUsed);
    item.SetLocationHead(static_cast<float>(*first));
    stock_.Put(item_slot, item);
  }
  op.Commit();
  return StoreResult::Done;
}

void StockStore::ChangeLocation(std::int64_t record, const NewPlace& place,
                                std::string_view typed_number, std::int64_t item_slot) {
  Operation op(*this, {&locations_});
  LocationRecord r = locations_.Get<LocationRecord>(record);
  r.SetLocationText(Cut15Upper(place.text));
  r.SetLocationQuantity(place.quantity);
  r.SetStockNumber(typed_number);
  r.SetStockSlot(static_cast<std::int32_t>(item_slot));
  locations_.Put(record, r);
  op.Commit();
}

void StockStore::ReleaseLocation(std::int64_t item_slot, std::int64_t record) {
  Operation op(*this, {&stock_, &locations_});
  ReleaseLocationRecord(locations_, stock_, inst_.caps, record, item_slot, {});
  op.Commit();
}

// --- Components ---------------------------------------------------------------------------------

std::vector<Part> StockStore::Components(const StockRecord& item) const {
  if (item.IsPlainItem()) return {};
  return WalkOwned<ComponentRecord>(components_, inst_.caps.ComponentSlots,
                                    item.ComponentHeadSlot(), item)
      .members;
}

std::optional<StockRecord> StockStore::ComponentItem(const ComponentRecord& part) const {
  const std::int64_t slot = part.ComponentSlotNumber();
  if (slot < 1 || slot > inst_.caps.StockSlots || slot > stock_.Count()) return std::nullopt;
  StockRecord item = stock_.Get<StockRecord>(slot);
  if (item.Status() == kFree || !NamesItem(part, item)) return std::nullopt;
  return item;
}

StoreResult StockStore::AddComponents(std::int64_t item_slot, const std::vector<NewPart>& parts) {
  if (parts.empty()) return StoreResult::Done;
  Operation op(*this, {&stock_, &components_});
  StockRecord item = stock_.Get<StockRecord>(item_slot);
  const auto existing = Components(item);
  const auto first = AppendMembers<ComponentRecord>(
      components_, inst_.caps.ComponentSlots, existing.empty() ? 0 : existing.back().record,
      parts.size(), [&](std::size_t i, ComponentRecord& r) {
        r.SetComponentNumber(Cut15Upper(parts[i].number));
        r.SetComponentSlot(static_cast<float>(parts[i].slot));
        r.SetQuantityRequired(parts[i].required);
      });
  if (!first) return StoreResult::FileFull;
  if (existing.empty()) {
    item.SetAssembly(true);
    item.SetComponentHead(static_cast<float>(*first));
    stock_.Put(item_slot, item);
  }
  op.Commit();
  return StoreResult::Done;
}

void StockStore::ChangeComponent(std::int64_t record, const NewPart& part) {
  Operation op(*this, {&components_});
  ComponentRecord r = components_.Get<ComponentRecord>(record);
  r.SetComponentNumber(Cut15Upper(part.number));
  r.SetComponentSlot(static_cast<float>(part.slot));
  r.SetQuantityRequired(part.required);
  components_.Put(record, r);
  op.Commit();
}

void StockStore::ReleaseComponent(std::int64_t item_slot, std::int64_t record) {
  Operation op(*this, {&stock_, &components_});
  ReleaseComponentRecord(components_, inst_.caps, record);
  // The last one gone: the head would name a free record that the next chain written may take,
  // and this assembly would then list (and a sale deduct) another assembly's components.
  StockRecord item = stock_.Get<StockRecord>(item_slot);
  const std::int64_t head = item.ComponentHeadSlot();
  if (head >= 1 && head <= inst_.caps.ComponentSlots &&
      components_.Get<ComponentRecord>(head).Status() == kFree) {
    item.SetComponentHead(0);
    stock_.Put(item_slot, item);
  }
  op.Commit();
}

// --- STOCK.INX ----------------------------------------------------------------------------------

void StockStore::AddIndexEntryInScope(std::string_view number, std::int64_t slot) {
  StockIndexEntry e = StockIndexEntry::Empty();
  e.SetStatus(kUsed);
  e.SetKey(StockIndexKey(UpperCase(number)));
  e.SetSlot(static_cast<float>(slot));
  // An entry still naming the slot belonged to an item deleted since the last rebuild.
  RewriteIndex(slot, 0, 0, &e);
}

void StockStore::RewriteIndex(std::int64_t drop, std::int64_t from, std::int64_t to,
                              const StockIndexEntry* append) {
  ChangedSpan changed;
  Index().Edit(inst_.caps.StockSlots, drop, from, to, append, changed);
  if (changed.first <= changed.last) kept_->index_changed.emplace_back(changed.first, changed.last);
}

StockStore::IndexEdits::~IndexEdits() {
  Kept& k = *store_.kept_;
  if (!k.index_changed.empty()) {
    k.images.index.reset();
    k.index_changed.clear();
  }
}

void StockStore::IndexEdits::Write() {
  Kept& k = *store_.kept_;
  // Each edit's span on its own: two far apart (an entry re-pointed, one appended) stay two
  // short writes.
  for (const auto& [first, last] : k.index_changed) {
    WriteSpan(store_.index_, k.images.index->bytes, first, last);
    ++k.index_writes;
  }
  k.index_changed.clear();
}

namespace {

// An entry of the index being rebuilt: the key and the slot it leads to.
struct KeyedSlot {
  std::array<std::uint8_t, StockIndexEntry::kKeyWidth> key;
  std::int32_t slot;
};

// The key of a used record: its stock number without the outer blanks, cut to 15 and
// right-justified in 15.
KeyedSlot KeyedSlotOf(std::span<const std::uint8_t> record, std::int64_t slot) {
  const std::uint8_t* number = record.data() + StockRecord::kStockNumber;
  std::size_t begin = 0, end = StockRecord::kStockNumberWidth;
  while (begin < end && number[begin] == ' ') ++begin;
  while (end > begin && number[end - 1] == ' ') --end;
  end = std::min(end, begin + StockIndexEntry::kKeyWidth);
  KeyedSlot e;
  e.key.fill(' ');
  std::copy(number + begin, number + end, e.key.end() - static_cast<std::ptrdiff_t>(end - begin));
  e.slot = static_cast<std::int32_t>(slot);
  return e;
}

// Sorts by the key bytes and keeps equal keys in the order they came in: one counting pass per
// key byte, from the last to the first (each pass keeps the order of the one before on equal
// bytes), passing over a byte every key shares, such as the blanks that lead short numbers.
void SortByKey(std::vector<KeyedSlot>& entries) {
  constexpr std::size_t kWidth = StockIndexEntry::kKeyWidth;
  if (entries.size() < 2) return;
  std::vector<std::array<std::uint32_t, 256>> counts(kWidth);
  for (const KeyedSlot& e : entries)
    for (std::size_t b = 0; b < kWidth; ++b) ++counts[b][e.key[b]];
  std::vector<KeyedSlot> other(entries.size());
  for (std::size_t b = kWidth; b-- > 0;) {
    std::array<std::uint32_t, 256>& at = counts[b];
    if (at[entries.front().key[b]] == entries.size()) continue;
    std::uint32_t next = 0;
    for (std::uint32_t& c : at) next += std::exchange(c, next);
    for (const KeyedSlot& e : entries) other[at[e.key[b]]++] = e;
    entries.swap(other);
  }
}

StockIndexEntry IndexEntryOf(const KeyedSlot& k) {
  StockIndexEntry e;
  e.bytes[StockIndexEntry::kStatus] = kUsed;
  std::copy(k.key.begin(), k.key.end(), e.bytes.begin() + StockIndexEntry::kKey);
  e.SetSlot(static_cast<float>(k.slot));
  return e;
}

}  // namespace

void StockStore::RebuildStockIndex() {
  RebuildIndexFrom(ReadAllBytes(stock_, inst_.caps.StockSlots));
}

std::vector<std::int64_t> StockStore::RebuildStockIndex(const StockImage& image) {
  return RebuildIndexFrom(image.items_);
}

std::vector<std::int64_t> StockStore::RebuildIndexFrom(std::span<const std::uint8_t> items) {
  const std::size_t length = StockRecord::kLength;
  std::vector<KeyedSlot> entries;
  entries.reserve(items.size() / length);
  for (std::size_t i = 0; (i + 1) * length <= items.size(); ++i) {
    const auto record = items.subspan(i * length, length);
    if (record[StockRecord::kStatus] != kFree)
      entries.push_back(KeyedSlotOf(record, static_cast<std::int64_t>(i) + 1));
  }
  if (entries.empty()) return {};
  SortByKey(entries);
  Operation op(*this, {&index_});
  std::vector<std::uint8_t> bytes = ReadAllBytes(index_, inst_.caps.StockSlots);
  const std::size_t count = bytes.size() / StockIndexEntry::kLength;
  ChangedSpan changed;
  for (std::size_t n = 0; n < count && n < entries.size(); ++n)
    PutInImage(bytes, n, IndexEntryOf(entries[n]), changed);
  const StockIndexEntry empty = StockIndexEntry::Empty();
  for (std::size_t n = entries.size(); n < count; ++n) PutInImage(bytes, n, empty, changed);
  WriteSpan(index_, bytes, changed.first, changed.last);
  op.Commit();
  std::vector<std::int64_t> slots;
  slots.reserve(std::min(entries.size(), count));
  for (std::size_t n = 0; n < count && n < entries.size(); ++n) slots.push_back(entries[n].slot);
  return slots;
}

// --- Read whole, for the listings
// -----------------------------------------------------------------

StockImage::StockImage(const StockStore& store)
    : store_(store),
      items_(ReadAllBytes(store.stock_, store.inst_.caps.StockSlots)),
      lots_(ReadAllBytes(store.purchases_, store.inst_.caps.PurchaseSlots)),
      places_(ReadAllBytes(store.locations_, store.inst_.caps.LocationSlots)) {}

// Answers from the bytes read when the image was built, so a later change to the item in the store
// does not show here. Build a new image after writing.
StockRecord StockImage::ItemAt(std::int64_t slot) const {
  return FileImage{store_.stock_, items_}.Get<StockRecord>(slot);
}

LotTotals StockImage::Totals(const StockRecord& item) const {
  return TotalsIn(FileImage{store_.purchases_, lots_}, store_.caps(), item);
}

float StockImage::OnHandQuantity(const StockRecord& item) const { return Totals(item).quantity; }

// Shares LocationsIn with the store, so flags, range checks and damage notices are the same on
// both paths.
std::vector<Place> StockImage::Locations(const StockRecord& item) const {
  return LocationsIn(FileImage{store_.locations_, places_}, store_.caps(), item);
}

std::string StockImage::FirstLocationText(const StockRecord& item) const {
  return FirstLocationTextIn(FileImage{store_.locations_, places_}, store_.caps(), item);
}

// The slots come in index order: by key after a rebuild, with later additions at the end. Slots
// outside the file are left out, but whether a slot still holds an item is not checked, so callers
// must look at the record's status.
std::vector<std::int64_t> StockStore::IndexedSlots() const {
  std::vector<std::int64_t> slots;
  for (const StockIndexEntry& e : ReadAll<StockIndexEntry>(index_, inst_.caps.StockSlots)) {
    if (e.Status() == kFree) break;
    const std::int64_t s = e.SlotNumber();
    if (s >= 1 && s <= inst_.caps.StockSlots) slots.push_back(s);
  }
  return slots;
}

// --- Moves --------------------------------------------------------------------------------------

void StockStore::FollowMove(std::int64_t from, std::int64_t to) {
  RewriteIndex(to, from, to);
  const StockRecord moved = stock_.Get<StockRecord>(to);
  const auto slot32 = static_cast<std::int32_t>(to);
  for (const Lot& lot : Lots(moved)) {
    if (lot.data.StockSlotNumber() == to) continue;
    PurchaseRecord r = lot.data;
    r.SetStockSlot(static_cast<float>(to));
    purchases_.Put(lot.record, r);
  }
  for (const Place& place : Locations(moved)) {
    if (place.data.StockSlot() == slot32) continue;
    LocationRecord r = place.data;
    r.SetStockSlot(slot32);
    locations_.Put(place.record, r);
  }
  // Components name their item by number and slot; those naming the moved item follow it.
  std::vector<std::uint8_t> own;
  std::vector<std::uint8_t>& parts = PartsNow(own);
  ChangedSpan changed;
  for (std::size_t n = 0; n < parts.size() / ComponentRecord::kLength; ++n) {
    if (parts[n * ComponentRecord::kLength + ComponentRecord::kStatus] != kUsed) continue;
    ComponentRecord c = RecordInImage<ComponentRecord>(parts, n);
    if (c.ComponentSlotNumber() != from || !NamesItem(c, moved)) continue;
    c.SetComponentSlot(static_cast<float>(to));
    PutInImage(parts, n, c, changed);
  }
  WriteSpan(components_, parts, changed.first, changed.last);
}

// --- Dates --------------------------------------------------------------------------------------

float PurchaseDateNumber(std::string_view typed) {
  // Text past the end counts as empty; substr would throw for a start beyond the string.
  auto mid = [&](std::size_t from, std::size_t len) {
    return from < typed.size() ? std::string(typed.substr(from, len)) : std::string();
  };
  // Taking the last two characters makes a long and a short year equal: "12/21/1991" and
  // "12/21/91" both give 122191. Positions 2 and 5 are taken as separators and not looked at.
  const std::string last =
      typed.size() >= 2 ? std::string(typed.substr(typed.size() - 2)) : std::string(typed);
  const double date = TextToNumber(mid(0, 2) + mid(3, 2) + last);
  // No single holds a longer run of digits; such a date is no date at all.
  return std::fabs(date) <= std::numeric_limits<float>::max() ? static_cast<float>(date) : 0.0f;
}

std::string PurchaseDateText(float date) {
  const std::string d = Trim(SingleToText(date));
  // A number drops the leading zero of the month, so five digits get it back: 10592 becomes
  // 01/05/92, and 122191 below becomes 12/21/91. A number of any other length, such as 0, is
  // returned as plain digits.
  if (d.size() == 5) return "0" + d.substr(0, 1) + "/" + d.substr(1, 2) + "/" + d.substr(3, 2);
  if (d.size() == 6) return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2);
  return d;
}

}  // namespace shelfward
