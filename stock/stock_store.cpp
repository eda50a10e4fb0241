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

constexpr std::uint8_t kFree = 254;
constexpr std::uint8_t kUsed = 0;

// The chain fields of the three owned-chain records, read alike.
std::int64_t NextRecord(const PurchaseRecord& r) { return r.NextSlot(); }
std::int64_t NextRecord(const LocationRecord& r) { return r.NextLink(); }
std::int64_t NextRecord(const ComponentRecord& r) { return r.NextSlot(); }

template <class R>
struct Walk {
  std::vector<ChainMember<R>> members;
  bool met_free = false;  // the walk stopped at a free record
};

std::string OwnerName(const StockRecord& item) {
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
  if (head == 0) return walk;
  std::int64_t at = head;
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
    if (r.NextFlag() == kFree) return walk;
    at = NextRecord(r);
  }
}

// The first `count` records of a file (at most the file's), in one read.
template <class R>
std::vector<R> ReadAll(const RecordFile& file, std::int64_t count) {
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
  const auto n = static_cast<std::size_t>(
      std::max<std::int64_t>(0, std::min<std::int64_t>(count, file.Count())));
  std::vector<std::uint8_t> bytes(n * file.RecordLength());
  file.ReadRange(1, bytes);
  return bytes;
}

// The records of a file read whole (ReadAllBytes), answering Get as the file would: a record
// past the part read (a file shorter than its capacity) is asked of the file itself.
struct FileImage {
  const RecordFile& file;
  const std::vector<std::uint8_t>& bytes;

  const std::string& name() const { return file.name(); }
  template <class R>
  R Get(std::int64_t n) const {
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
  if (walk.met_free) return t;
  for (const Lot& lot : walk.members) {
    const PurchaseRecord& r = lot.data;
    t.quantity += r.PurchaseQuantity();
    t.cost += static_cast<double>(r.PurchasePrice()) * static_cast<double>(r.PurchaseQuantity());
  }
  t.average = t.quantity == 0 ? 0 : t.cost / static_cast<double>(t.quantity);
  return t;
}

template <class File>
std::vector<Place> LocationsIn(const File& locations, const Capacities& caps,
                               const StockRecord& item) {
  if (item.LocationFlag() == kFree) return {};
  return WalkOwned<LocationRecord>(locations, caps.LocationSlots, item.LocationHeadSlot(), item)
      .members;
}

template <class File>
std::string FirstLocationTextIn(const File& locations, const Capacities& caps,
                                const StockRecord& item) {
  if (item.LocationFlag() == kFree || item.LocationHeadSlot() == 0) return "";
  const std::int64_t head = item.LocationHeadSlot();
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
  const std::vector<R> all = ReadAll<R>(file, slots);
  const auto count = static_cast<std::int64_t>(all.size());
  std::int64_t at = start;
  for (std::int64_t i = 0; i < count; ++i) {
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
      components_(inst.dir.OpenRecords(kComponentFileName, ComponentRecord::kLength)) {}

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
  OperationScope op(inst_.dir, {&stock_, &index_, &purchases_, &locations_, &components_});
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
  OperationScope op(inst_.dir, {&stock_, &components_});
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
  const std::vector<std::uint8_t> parts = ReadAllBytes(components_, inst_.caps.ComponentSlots);
  for (std::size_t n = 0; n < parts.size() / ComponentRecord::kLength; ++n) {
    const ComponentRecord c = RecordInImage<ComponentRecord>(parts, n);
    if (c.Status() != kFree && c.ComponentSlotNumber() == slot && NamesItem(c, item)) return true;
  }
  return false;
}

DeleteResult StockStore::DeleteItem(std::int64_t slot) {
  DeleteResult result;
  result.used_by = AssembliesUsing(slot);
  if (!result.used_by.empty()) return result;
  OperationScope op(inst_.dir, {&stock_, &index_, &purchases_, &locations_, &components_});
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

float StockStore::OnHandQuantity(const StockRecord& item) const { return Totals(item).quantity; }

double StockStore::AverageUnitCost(const StockRecord& item) const { return Totals(item).average; }

StoreResult StockStore::AddLot(std::int64_t item_slot, std::string_view typed_number, float date,
                               float quantity, float price) {
  OperationScope op(inst_.dir, {&stock_, &purchases_});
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
  OperationScope op(inst_.dir, {&purchases_});
  PurchaseRecord r = purchases_.Get<PurchaseRecord>(record);
  r.SetPurchaseDate(date);
  r.SetPurchasePrice(price);
  r.SetPurchaseQuantity(quantity);
  purchases_.Put(record, r);
  op.Commit();
}

void StockStore::SetLotQuantity(std::int64_t record, float quantity) {
  OperationScope op(inst_.dir, {&purchases_});
  PurchaseRecord r = purchases_.Get<PurchaseRecord>(record);
  r.SetPurchaseQuantity(quantity);
  purchases_.Put(record, r);
  op.Commit();
}

void StockStore::ReleaseLot(std::int64_t item_slot, std::int64_t record) {
  OperationScope op(inst_.dir, {&stock_, &purchases_});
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
  OperationScope op(inst_.dir, {&stock_, &purchases_});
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
  const auto records = FreeRecords<R>(file, slots, count);
  if (!records) return std::nullopt;
  const auto& at = *records;
  for (std::size_t i = 0; i < count; ++i) {
    R r = file.Get<R>(at[i]);
    fill(i, r);
    r.SetStatus(kUsed);
    const std::int64_t prev = i > 0 ? at[i - 1] : tail;
    r.SetPrevFlag(prev ? kUsed : kFree);
    r.SetPrevLink(static_cast<Link>(prev));
    const std::int64_t next = i + 1 < count ? at[i + 1] : 0;
    r.SetNextFlag(next ? kUsed : kFree);
    r.SetNextLink(static_cast<Link>(next));
    file.Put(at[i], r);
  }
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
  OperationScope op(inst_.dir, {&stock_, &locations_});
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
  OperationScope op(inst_.dir, {&locations_});
  LocationRecord r = locations_.Get<LocationRecord>(record);
  r.SetLocationText(Cut15Upper(place.text));
  r.SetLocationQuantity(place.quantity);
  r.SetStockNumber(typed_number);
  r.SetStockSlot(static_cast<std::int32_t>(item_slot));
  locations_.Put(record, r);
  op.Commit();
}

void StockStore::ReleaseLocation(std::int64_t item_slot, std::int64_t record) {
  OperationScope op(inst_.dir, {&stock_, &locations_});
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
  OperationScope op(inst_.dir, {&stock_, &components_});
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
  OperationScope op(inst_.dir, {&components_});
  ComponentRecord r = components_.Get<ComponentRecord>(record);
  r.SetComponentNumber(Cut15Upper(part.number));
  r.SetComponentSlot(static_cast<float>(part.slot));
  r.SetQuantityRequired(part.required);
  components_.Put(record, r);
  op.Commit();
}

void StockStore::ReleaseComponent(std::int64_t item_slot, std::int64_t record) {
  OperationScope op(inst_.dir, {&stock_, &components_});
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
  if (!index_edit_) index_edit_.emplace(IndexEdit{ReadAllBytes(index_, inst_.caps.StockSlots), {}});
  std::vector<std::uint8_t>& bytes = index_edit_->bytes;
  // Edited in place: an entry moves only downwards (over one taken out), so each is read
  // before anything is written over it.
  const std::size_t count = bytes.size() / StockIndexEntry::kLength;
  ChangedSpan changed;
  std::size_t live = 0, kept = 0;
  for (; live < count; ++live) {
    StockIndexEntry e = RecordInImage<StockIndexEntry>(bytes, live);
    if (e.Status() == kFree) break;
    if (e.SlotNumber() == drop) continue;
    if (from != 0 && e.SlotNumber() == from) e.SetSlot(static_cast<float>(to));
    PutInImage(bytes, kept++, e, changed);
  }
  // A full index silently goes without the new entry.
  if (append && kept < count) PutInImage(bytes, kept++, *append, changed);
  // The entries that moved down leave free ones behind them, up to the old end.
  const StockIndexEntry empty = StockIndexEntry::Empty();
  while (kept < live) PutInImage(bytes, kept++, empty, changed);
  if (changed.first <= changed.last) index_edit_->changed.emplace_back(changed.first, changed.last);
}

StockStore::IndexEdits::~IndexEdits() { store_.index_edit_.reset(); }

void StockStore::IndexEdits::Write() {
  if (!store_.index_edit_) return;
  // Each edit's span on its own: two far apart (an entry re-pointed, one appended) stay two
  // short writes.
  for (const auto& [first, last] : store_.index_edit_->changed)
    WriteSpan(store_.index_, store_.index_edit_->bytes, first, last);
  store_.index_edit_.reset();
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
  OperationScope op(inst_.dir, {&index_});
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

StockRecord StockImage::ItemAt(std::int64_t slot) const {
  return FileImage{store_.stock_, items_}.Get<StockRecord>(slot);
}

LotTotals StockImage::Totals(const StockRecord& item) const {
  return TotalsIn(FileImage{store_.purchases_, lots_}, store_.caps(), item);
}

float StockImage::OnHandQuantity(const StockRecord& item) const { return Totals(item).quantity; }

std::vector<Place> StockImage::Locations(const StockRecord& item) const {
  return LocationsIn(FileImage{store_.locations_, places_}, store_.caps(), item);
}

std::string StockImage::FirstLocationText(const StockRecord& item) const {
  return FirstLocationTextIn(FileImage{store_.locations_, places_}, store_.caps(), item);
}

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
  std::vector<std::uint8_t> parts = ReadAllBytes(components_, inst_.caps.ComponentSlots);
  ChangedSpan changed;
  for (std::size_t n = 0; n < parts.size() / ComponentRecord::kLength; ++n) {
    ComponentRecord c = RecordInImage<ComponentRecord>(parts, n);
    if (c.Status() != kUsed || c.ComponentSlotNumber() != from || !NamesItem(c, moved)) continue;
    c.SetComponentSlot(static_cast<float>(to));
    PutInImage(parts, n, c, changed);
  }
  WriteSpan(components_, parts, changed.first, changed.last);
}

// --- Dates --------------------------------------------------------------------------------------

float PurchaseDateNumber(std::string_view typed) {
  auto mid = [&](std::size_t from, std::size_t len) {
    return from < typed.size() ? std::string(typed.substr(from, len)) : std::string();
  };
  const std::string last =
      typed.size() >= 2 ? std::string(typed.substr(typed.size() - 2)) : std::string(typed);
  const double date = TextToNumber(mid(0, 2) + mid(3, 2) + last);
  // No single holds a longer run of digits; such a date is no date at all.
  return std::fabs(date) <= std::numeric_limits<float>::max() ? static_cast<float>(date) : 0.0f;
}

std::string PurchaseDateText(float date) {
  const std::string d = Trim(SingleToText(date));
  if (d.size() == 5) return "0" + d.substr(0, 1) + "/" + d.substr(1, 2) + "/" + d.substr(3, 2);
  if (d.size() == 6) return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2);
  return d;
}

}  // namespace shelfward
