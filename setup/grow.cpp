/*
 * Enlarges a shop by building every affected record file at its new size as NAME.new and then
 * switching all of them in with the new capacity file. GrowInstallation first compares the
 * capacities, runs the check and adds up the disk space, all before the first new file is started.
 * Customers and items are placed again first, because that yields the maps from old slot to new
 * slot which the later copies of lots, locations, components and invoices use to change their
 * references. NewFiles holds the list of files made so far and removes them if anything throws
 * before the switch.
 */
#include "setup/grow.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "customers/customer_file.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "keyed/chain.h"
#include "keyed/layouts.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "salesperson/salesperson_record.h"
#include "setup/check.h"
#include "stock/stock_file.h"
#include "stock/stock_number.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"
#include "store/installation.h"
#include "store/new_file.h"
#include "values/errors.h"

namespace shelfward {
namespace {

// Records read or written at a time when a file is copied.
constexpr std::int64_t kChunkRecords = 8192;

// Tells the caller how far one file is.
class Work {
 public:
  // Reports at once with nothing done, so the caller hears of a file before its first records are
  // through. The progress function and the characters of the file name are only referred to, so
  // both must outlive this object.
  Work(const GrowProgress& progress, std::string_view file, std::int64_t total)
      : progress_(progress), file_(file), total_(total) {
    Tell();
  }
  void Step(std::int64_t n) {
    done_ += n;
    Tell();
  }

 private:
  void Tell() const {
    // The count is capped because callers may step past the total. For 1000 slots all in use,
    // PlaceAgain steps 256 three times and then 1000, which is 1768 in sum but is told as 1000.
    if (progress_) progress_(file_, std::min(done_, total_), total_);
  }
  const GrowProgress& progress_;
  std::string_view file_;
  std::int64_t total_;
  std::int64_t done_ = 0;
};

std::vector<std::uint8_t> ReadWhole(const RecordFile& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Count()) * file.RecordLength());
  file.ReadRange(1, bytes);
  return bytes;
}

// Records count from 1: with a length of 102, record 3 is bytes 204 to 305. The result is a view
// into `bytes`, so writing through it changes the buffer, and resizing the buffer ends its
// validity.
Bytes RecordIn(std::vector<std::uint8_t>& bytes, std::size_t length, std::int64_t n) {
  return Bytes(bytes).subspan(static_cast<std::size_t>(n - 1) * length, length);
}

// A file of `records` copies of `image` (after `first`, when given), held in memory.
RecordFile MemoryFile(std::string_view name, ConstBytes image, std::int64_t records,
                      ConstBytes first = {}) {
  std::vector<std::uint8_t> bytes(first.begin(), first.end());
  // `first` counts as record 1, so the file has `records` records either way: 41 with a header
  // gives the header and 40 images. The record length is taken from `image`, so `first` must be
  // just as long.
  for (std::int64_t n = first.empty() ? 0 : 1; n < records; ++n)
    bytes.insert(bytes.end(), image.begin(), image.end());
  return RecordFile(std::make_unique<MemoryStorage>(std::move(bytes)), std::string(name),
                    image.size());
}

// The new files made so far, removed again unless they are switched in.
class NewFiles {
 public:
  explicit NewFiles(const DataDir& dir) : dir_(dir) {}
  ~NewFiles() {
    if (switched_) return;
    for (const std::string& name : names_) {
      // Each removal is tried on its own, so one that fails does not keep the others from being
      // removed. Nothing may leave a destructor, which can be running because of another
      // exception.
      try {
        dir_.files().Remove(dir_.PathOf(name + ".new"));
      } catch (...) {
      }
    }
  }
  // A copy would hold the same names, and its destructor would remove files the other still needs.
  NewFiles(const NewFiles&) = delete;
  NewFiles& operator=(const NewFiles&) = delete;

  // Writes `bytes` as NAME.new, flushed.
  void Whole(std::string_view name, ConstBytes bytes) {
    NewFile file(Start(name));
    file.Write(bytes);
    file.Keep();
  }
  void Whole(const RecordFile& file) { Whole(file.name(), ReadWhole(file)); }

  // NAME.new: the records of NAME, each record in use changed by `change` (when given), then
  // free records (`empty`) up to `records`.
  void Copy(std::string_view name, std::size_t length, std::int64_t records, ConstBytes empty,
            const std::function<void(Bytes)>& change, const GrowProgress& progress) {
    const RecordFile old = dir_.OpenRecordsToRead(name, length);
    NewFile out(Start(name));
    Work work(progress, name, records);
    std::vector<std::uint8_t> chunk;
    // The last chunk is shorter: 20000 records go as 8192, 8192 and 3616. Only one chunk is in
    // memory at a time, unlike the files that are placed again.
    for (std::int64_t first = 1; first <= old.Count(); first += kChunkRecords) {
      const std::int64_t n = std::min(kChunkRecords, old.Count() - first + 1);
      chunk.resize(static_cast<std::size_t>(n) * length);
      old.ReadRange(first, chunk);
      // `change` is called for free records too; the functions passed in look at the status and
      // leave those alone.
      if (change)
        for (std::int64_t i = 1; i <= n; ++i) change(RecordIn(chunk, length, i));
      out.Write(chunk);
      work.Step(n);
    }
    // Nothing is appended when the file keeps its size, as the lots do when only the items grow;
    // the copy then serves only to change the references.
    for (std::int64_t left = records - old.Count(); left > 0;) {
      const std::int64_t n = std::min(kChunkRecords, left);
      out.WriteRepeated(empty, n);
      left -= n;
      work.Step(n);
    }
    out.Keep();
  }

  void Switch() {
    SwitchInNewFiles(dir_, names_);
    switched_ = true;
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  NewFile Start(std::string_view name) {
    // The name is noted before the file is started, so that a file which fails halfway is also
    // removed by the destructor.
    names_.emplace_back(name);
    return NewFile(dir_, std::string(name));
  }

  const DataDir& dir_;
  // In the order the files were started; the switch and the lines reported at the end both use
  // this order.
  std::vector<std::string> names_;
  bool switched_ = false;
};

// A hashed file placed again: the file at its new size and, for each old slot, the record's
// new slot (0 where the old slot held no record).
struct Placed {
  RecordFile file;
  // Indexed by the old slot itself, so element 0 is unused and the size is one more than the old
  // file's count.
  std::vector<std::int64_t> new_slot;
};

// Places every record of `old` again, in slot order, the way an add places it: Seek in mode
// Add from the home slot `home` gives it, then the record written with the chain fields an add
// writes. A record moved by a later placement is followed.
Placed PlaceAgain(const RecordFile& old, const KeyedFile& kf,
                  const std::function<std::int64_t(ConstBytes)>& home,
                  const GrowProgress& progress) {
  const ChainLayout& L = *kf.layout;
  const std::size_t length = L.record_length;
  Placed placed{MemoryFile(L.file_name, EmptyImage(L), kf.slots),
                std::vector<std::int64_t>(static_cast<std::size_t>(old.Count()) + 1, 0)};
  // The reverse of new_slot: for each slot of the new file, the old slot of the record now in it,
  // or 0. The moved hook is told only new slots and needs this to find whose entry to correct.
  std::vector<std::int64_t> old_slot(static_cast<std::size_t>(kf.slots) + 1, 0);
  ChainHooks hooks;
  hooks.moved = [&](std::int64_t from, std::int64_t to) {
    // Say the record of old slot 7 was put in slot 12 and is now moved to 50: old_slot[12] becomes
    // 0, old_slot[50] becomes 7 and new_slot[7] becomes 50. Without this, references to old slot 7
    // would lead to whatever record took slot 12.
    const std::int64_t o = old_slot[static_cast<std::size_t>(from)];
    old_slot[static_cast<std::size_t>(from)] = 0;
    old_slot[static_cast<std::size_t>(to)] = o;
    if (o != 0) placed.new_slot[static_cast<std::size_t>(o)] = to;
  };
  // Every record is a key of its own: two records of one key (what a damaged file may hold)
  // both stay.
  const KeyMatch never = [](ConstBytes) { return false; };
  std::vector<std::uint8_t> records = ReadWhole(old);
  Work work(progress, L.file_name, old.Count());
  std::vector<std::uint8_t> reserved(length);
  for (std::int64_t s = 1; s <= old.Count(); ++s) {
    Bytes r = RecordIn(records, length, s);
    if (r[L.status] == kChainFree) continue;
    // The home is kept apart from `slot`, which SeekSlot changes to the slot it finds; the home
    // itself is stored in the record below.
    const std::int64_t h = home(r);
    std::int64_t slot = h;
    if (SeekSlot(placed.file, kf, never, slot, SeekMode::Add, hooks) == SeekResult::FileFull)
      throw CapacityError(std::string(L.file_name) +
                          " at its new size has no room for the record of slot " +
                          std::to_string(s) + "; grow it more");
    // Read after the seek, because the flag and link to the previous record are taken from what
    // the slot now holds. The old record's own links count slots of the old file and would be
    // wrong here, so the next link is cleared and the previous one overwritten.
    placed.file.Read(slot, reserved);
    r[L.status] = kChainUsed;
    r[L.next_flag] = kChainFree;
    PutLink(L, r, L.next_link, 0);
    r[L.prev_flag] = reserved[L.prev_flag];
    std::copy_n(reserved.begin() + static_cast<std::ptrdiff_t>(L.prev_link), 4,
                r.begin() + static_cast<std::ptrdiff_t>(L.prev_link));
    // The stored home must be the one for the new size: GrowCustomers tells from it, at a later
    // grow, which key placed the record.
    PutLink(L, r, *L.home_slot, h);
    placed.file.Write(slot, r);
    // Both maps are set together, and only after the seek, whose moves concern records placed
    // earlier.
    placed.new_slot[static_cast<std::size_t>(s)] = slot;
    old_slot[static_cast<std::size_t>(slot)] = s;
    if (s % 256 == 0) work.Step(256);
  }
  work.Step(old.Count());
  return placed;
}

// The new slot of `slot`, or nothing when it held no record.
std::optional<std::int64_t> NewSlot(const std::vector<std::int64_t>& map, std::int64_t slot) {
  // Slot 0, a slot past the old file and an empty map all give nothing.
  if (slot < 1 || slot >= static_cast<std::int64_t>(map.size())) return std::nullopt;
  const std::int64_t to = map[static_cast<std::size_t>(slot)];
  if (to == 0) return std::nullopt;
  return to;
}

void GrowCustomers(const DataDir& dir, const Capacities& now, const Capacities& grown,
                   NewFiles& out, std::vector<std::int64_t>& new_slot,
                   const GrowProgress& progress) {
  const RecordFile old = dir.OpenRecordsToRead(kCustomerFileName, CustomerRecord::kLength);
  // The key that placed a record shows in its home slot: telephone keys live below P.
  auto home = [&](ConstBytes r) -> std::int64_t {
    // The stored home belongs to the old size, so it is compared with `now`. With 2003 prime
    // slots, a home of 1500 means the telephone placed the record and it is hashed by telephone
    // again; a home of 2100 means the last name did.
    const std::int64_t was = GetLink(kCustomerChain, r, CustomerRecord::kHomeSlot);
    CustomerRecord c;
    std::copy(r.begin(), r.end(), c.bytes.begin());
    if (was < now.CustomerPrimeSlots) return CustomerHomeSlot(grown, c.Phone());
    std::string last = c.LastName();
    return CustomerHomeSlot(grown, last);
  };
  Placed placed = PlaceAgain(old, CustomerKeyedFile(grown), home, progress);
  out.Whole(placed.file);
  for (const CustomerIndexInfo& info : kCustomerIndexes) {
    Work work(progress, info.file_name, grown.CustomerPrimeSlots);
    // The header is one of the records: with 5003 prime slots the index has the header and 5002
    // entries. It is rebuilt from the placed file, since its entries must name the new slots.
    RecordFile index = MemoryFile(info.file_name, EmptyIndexEntryImage(info.kind),
                                  grown.CustomerPrimeSlots, EmptyIndexHeaderImage(info.kind));
    RebuildCustomerIndex(placed.file, index, info.kind);
    out.Whole(index);
    work.Step(grown.CustomerPrimeSlots);
  }
  new_slot = std::move(placed.new_slot);
}

void GrowItems(const DataDir& dir, const Capacities& grown, NewFiles& out,
               std::vector<std::int64_t>& new_slot, const GrowProgress& progress) {
  const RecordFile old = dir.OpenRecordsToRead(kStockFileName, StockRecord::kLength);
  auto home = [&](ConstBytes r) -> std::int64_t {
    StockRecord item;
    std::copy(r.begin(), r.end(), item.bytes.begin());
    // The number is hashed without its trailing padding, so that a record gets the same home as a
    // search for the number without padding.
    return StockHomeSlot(TrimRight(item.StockNumber()), grown);
  };
  Placed placed = PlaceAgain(old, StockKeyedFile(grown), home, progress);
  out.Whole(placed.file);

  // STOCK.INX as the stock list's rebuild leaves it: one entry per item, by key.
  struct Entry {
    std::string key;
    std::int64_t slot;
  };
  std::vector<Entry> entries;
  for (std::int64_t s = 1; s <= placed.file.Count(); ++s) {
    const StockRecord item = placed.file.Get<StockRecord>(s);
    if (item.Status() != kChainFree) entries.push_back({StockIndexKey(item.StockNumber()), s});
  }
  // Entries are gathered in slot order and the sort is stable, so items with equal keys stay in
  // slot order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  RecordFile index =
      MemoryFile(kStockIndexFileName, StockIndexEntry::Empty().span(), grown.StockSlots);
  // Entry 0 goes to record 1. Records after the last item keep the empty image the file was made
  // with.
  for (std::size_t n = 0; n < entries.size(); ++n) {
    StockIndexEntry e = StockIndexEntry::Empty();
    e.SetStatus(kChainUsed);
    e.SetKey(entries[n].key);
    // A float holds whole numbers exactly up to 16777216, so slot numbers within that come back
    // unchanged.
    e.SetSlot(static_cast<float>(entries[n].slot));
    index.Put(static_cast<std::int64_t>(n) + 1, e);
  }
  out.Whole(index);
  new_slot = std::move(placed.new_slot);
}

// What the new files take on the disk beyond what the old ones free: all of them, since the
// old ones stay until the switch.
std::uint64_t BytesOf(const Capacities& caps, std::string_view name) {
  // Record length times the number of records at the given capacities: 60000 invoices of 77 bytes
  // take 4620000 bytes. A name the table does not list counts as 0.
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    if (file.name == name)
      return std::uint64_t{file.record_length} * static_cast<std::uint64_t>(file.records(caps));
  return 0;
}

}  // namespace

std::vector<std::string> GrowInstallation(const DataDir& dir, const Capacities& now,
                                          const Capacities& grown, const GrowProgress& progress) {
  bool grows = false;
  // Every kind is looked at before anything is decided, so one smaller kind refuses the whole grow
  // even when others are larger. An equal size is accepted.
  for (const CapacityKind& kind : kCapacityKinds) {
    const std::int64_t was = CapacityOf(now, kind.name), asked = CapacityOf(grown, kind.name);
    if (asked < was)
      throw CapacityError("setup --grow never shrinks a shop: " + std::string(kind.name) + " is " +
                          std::to_string(was) + ", " + std::to_string(asked) +
                          " would give up records");
    grows = grows || asked > was;
  }
  // Equal capacities are no error here: the caller gets an empty list, and the check is not even
  // run.
  if (!grows) return {};

  const bool customers = grown.CustomerPrimeSlots != now.CustomerPrimeSlots;
  const bool items = grown.StockSlots != now.StockSlots;
  // The sales person file is made again only if it exists and has exactly the old number of
  // records; otherwise it is left as it is. Existence is tested first, so a file that is absent is
  // not opened.
  const bool salespersons =
      grown.SalespersonSlots != now.SalespersonSlots && dir.Exists(kSalespersonFileName) &&
      dir.OpenRecordsToRead(kSalespersonFileName, SalespersonRecord::kLength).Count() ==
          now.SalespersonSlots;
  struct Made {
    std::string_view name;
    bool made;
  };
  // Rows 2 to 6 are used by position further down, so their order must stay. Lots, locations and
  // components are made again when items grow, even at an unchanged size, because their item slots
  // change; the same holds for invoices when customers grow.
  const Made made[] = {
      {kCustomerFileName, customers},
      {kStockFileName, items},
      {kPurchaseFileName, items || grown.PurchaseSlots != now.PurchaseSlots},
      {kLocationFileName, items || grown.LocationSlots != now.LocationSlots},
      {kComponentFileName, items || grown.ComponentSlots != now.ComponentSlots},
      {kInvoiceFileName, customers || grown.InvoiceSlots != now.InvoiceSlots},
      {kSalespersonFileName, salespersons},
  };

  // The shop must be sound: the records are placed again from their chains and links.
  const std::vector<std::string> findings = CheckInstallation(dir, now);
  if (!findings.empty())
    throw CapacityError("the check finds " + std::to_string(findings.size()) +
                        " faults in the shop (the first: " + findings.front() +
                        "); run setup --check --repair, then grow");

  std::uint64_t needed = 0;
  for (const Made& m : made)
    if (m.made) needed += BytesOf(grown, m.name);
  if (customers)
    for (const CustomerIndexInfo& info : kCustomerIndexes) needed += BytesOf(grown, info.file_name);
  if (items) needed += BytesOf(grown, kStockIndexFileName);
  // If the free space cannot be told, the grow goes on without this test. The message shows whole
  // megabytes rounded down, so 5000000 bytes appear as 4 MB.
  if (const auto free = dir.files().FreeBytes(dir.root()); free && *free < needed)
    throw CapacityError("the grown files need " + std::to_string(needed >> 20) +
                        " MB and the disk has " + std::to_string(*free >> 20) + " MB free");

  // Declared before any file is made, so that an exception from any step below removes the new
  // files.
  NewFiles out(dir);
  // Each map stays empty unless its kind is placed again; the change functions that use a map are
  // passed only when it has been filled.
  std::vector<std::int64_t> customer_slot, item_slot;
  if (customers) GrowCustomers(dir, now, grown, out, customer_slot, progress);
  if (items) GrowItems(dir, grown, out, item_slot, progress);

  // The records that name an item's slot follow it.
  auto item_of = [&](std::int64_t slot) { return NewSlot(item_slot, slot); };
  // With the items unchanged an empty function is passed and the records are copied byte for byte.
  if (made[2].made)
    out.Copy(kPurchaseFileName, PurchaseRecord::kLength, grown.PurchaseSlots,
             PurchaseRecord::Empty().span(),
             !items ? std::function<void(Bytes)>{} : [&](Bytes b) {
               // The record is a copy used only for reading its fields; the change itself is
               // written to `b`, so just the slot field differs. A slot with no new place is left
               // as it was.
               PurchaseRecord r;
               std::copy(b.begin(), b.end(), r.bytes.begin());
               if (r.Status() == kChainFree) return;
               if (auto to = item_of(r.StockSlotNumber())) PutSingle(b, PurchaseRecord::kStockSlot, static_cast<float>(*to));
             },
             progress);
  if (made[3].made)
    out.Copy(kLocationFileName, LocationRecord::kLength, grown.LocationSlots,
             LocationRecord::Empty().span(),
             !items ? std::function<void(Bytes)>{} : [&](Bytes b) {
               LocationRecord r;
               std::copy(b.begin(), b.end(), r.bytes.begin());
               if (r.Status() == kChainFree) return;
               // Stored here as a 32-bit integer, where lots and components store the slot as a
               // single.
               if (auto to = item_of(r.StockSlot())) PutInt32(b, LocationRecord::kStockSlot, static_cast<std::int32_t>(*to));
             },
             progress);
  if (made[4].made)
    out.Copy(kComponentFileName, ComponentRecord::kLength, grown.ComponentSlots,
             ComponentRecord::Empty().span(),
             !items ? std::function<void(Bytes)>{} : [&](Bytes b) {
               ComponentRecord r;
               std::copy(b.begin(), b.end(), r.bytes.begin());
               if (r.Status() == kChainFree) return;
               if (auto to = item_of(r.ComponentSlotNumber())) PutSingle(b, ComponentRecord::kComponentSlot, static_cast<float>(*to));
             },
             progress);
  // An invoice names its customer's slot; one whose slot holds no customer any more (the
  // customer was deleted) names none, so that it cannot come to name another.
  if (made[5].made)
    out.Copy(kInvoiceFileName, InvoiceRecord::kLength, grown.InvoiceSlots,
             InvoiceRecord::Empty().span(),
             !customers ? std::function<void(Bytes)>{} : [&](Bytes b) {
               InvoiceRecord r;
               std::copy(b.begin(), b.end(), r.bytes.begin());
               // An invoice that names no customer has slot 0 already and needs no change.
               if (r.Status() == kChainFree || r.CustomerSlot() == 0) return;
               PutInt32(b, InvoiceRecord::kCustomerSlot,
                        static_cast<std::int32_t>(NewSlot(customer_slot, r.CustomerSlot()).value_or(0)));
             },
             progress);
  if (made[6].made)
    out.Copy(kSalespersonFileName, SalespersonRecord::kLength, grown.SalespersonSlots,
             SalespersonRecord::Empty().span(), {}, progress);

  const std::string text = CapacityText(grown);
  // The capacity file is added last and goes through the same switch as the record files, so the
  // sizes on record and the sizes of the files change together. All files must be complete before
  // Switch is called.
  out.Whole(kCapacityFileName,
            ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  out.Switch();

  std::vector<std::string> lines;
  for (const std::string& name : out.names()) {
    if (name == kCapacityFileName) continue;
    std::int64_t records = 0;
    for (const InstalledRecordFile& file : kInstalledRecordFiles)
      if (file.name == name) records = file.records(grown);
    // The number for sales persons is taken straight from the capacity, whatever the table gave.
    if (name == kSalespersonFileName) records = grown.SalespersonSlots;
    lines.push_back(name + ": " + std::to_string(records) + " records");
  }
  // The capacity file has no record count, so it is passed over in the loop and closes the report
  // with a summary.
  lines.push_back(std::string(kCapacityFileName) + ": " + CapacitySummary(grown));
  return lines;
}

}  // namespace shelfward
