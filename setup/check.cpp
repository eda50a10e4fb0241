/*
 * Checks a shop's data files against the capacities and against each other, and repairs the part
 * of the damage that can be worked out again from the main records. A check loads each record file
 * into memory after testing its size, then walks the chains, the indexes and the invoices,
 * gathering its findings in one shared list; a file that fails to load is left out of the checks
 * that need it. A repair works on the files themselves inside one enclosing operation. Its order
 * matters: stray duplicate records are freed first, then a fresh check names the indexes to
 * rebuild, and last the invoice counter is raised if it lags.
 */
#include "setup/check.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "company/company_record.h"
#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_index.h"
#include "customers/customer_record.h"
#include "keyed/chain.h"
#include "keyed/layouts.h"
#include "ledger/invoice_record.h"
#include "ledger/settings.h"
#include "salesperson/salesperson_record.h"
#include "stock/stock_file.h"
#include "stock/stock_number.h"
#include "stock/stock_records.h"
#include "stock/stock_store.h"
#include "store/operation.h"
#include "store/record_backend.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// One value serves two purposes here: in a status byte it marks a free record or entry, and in a
// previous or next flag it means there is no neighbour on that side.
constexpr std::uint8_t kFreeByte = 254;
// More lines than this of one kind in one file are summed up in one line.
constexpr int kMostOfAKind = 10;

std::string Num(std::int64_t n) { return std::to_string(n); }

// The findings, with a cap on each kind of finding in each file.
class Findings {
 public:
  // Counts are kept per file and kind, joined by a tab. The first ten findings become lines; the
  // eleventh leaves an empty line as a placeholder, and later ones are merely counted, because the
  // total is not known until the end.
  void Add(std::string_view file, std::string_view kind, const std::string& what) {
    std::string key = std::string(file) + "\t" + std::string(kind);
    int seen = ++counts_[key];
    if (seen <= kMostOfAKind) {
      lines_.push_back(std::string(file) + ": " + what);
    } else if (seen == kMostOfAKind + 1) {
      order_.push_back(key);
      at_.push_back(lines_.size());
      lines_.emplace_back();
    }
  }
  // Fills the placeholders with the final counts: after 13 findings of one kind the list has ten
  // lines and then "and 3 more of the kind above". The lines are moved out, so this is for one
  // call, after the last Add.
  std::vector<std::string> Take() {
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const std::string& key = order_[i];
      std::size_t tab = key.find('\t');
      lines_[at_[i]] = key.substr(0, tab) + ": and " + Num(counts_[key] - kMostOfAKind) +
                       " more of the kind above";
    }
    return std::move(lines_);
  }
  // Looks at the counts and not at the lines, so it can be asked while findings are still coming
  // in. The tab is part of the compared prefix, which keeps a file name from matching a longer one
  // that begins with it.
  bool Any(std::string_view file) const {
    for (const auto& [key, n] : counts_)
      if (key.compare(0, file.size() + 1, std::string(file) + "\t") == 0) return true;
    return false;
  }

 private:
  std::vector<std::string> lines_;
  std::map<std::string, int> counts_;
  std::vector<std::string> order_;
  std::vector<std::size_t> at_;
};

// A file's size in bytes, wherever the shop keeps it.
std::uint64_t FileBytes(const DataDir& dir, std::string_view name, std::error_code& ec) {
  // A backend that gives no size counts as zero bytes and leaves `ec` untouched, so Load then sees
  // a wrong size instead of a disk error.
  if (RecordBackend* backend = dir.Backend()) return backend->BytesOf(name).value_or(0);
  return std::filesystem::file_size(dir.PathOf(name), ec);
}

// An empty result means the file is not there, while a failed read throws. On the plain file path
// other standard exceptions are turned into DiskError too, so the caller has one type to handle;
// what a backend throws passes through unchanged.
std::optional<std::string> ReadBytes(const DataDir& dir, std::string_view name) {
  if (!dir.Exists(name)) return std::nullopt;
  if (RecordBackend* backend = dir.Backend()) return backend->ReadWhole(name);
  try {
    std::ifstream in(dir.PathOf(name), std::ios::binary);
    if (!in) throw DiskError("cannot read " + std::string(name));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw DiskError("cannot read " + std::string(name));
    return bytes;
  } catch (const DiskError&) {
    throw;
  } catch (const std::exception& e) {
    throw DiskError("cannot read " + std::string(name) + ": " + e.what());
  }
}

// A record file read whole into memory, when it is there with exactly `records` records
// (`records` < 0: any whole number of them).
// The most bytes a record file of any number of records is read into memory with.
constexpr std::uint64_t kMostAnySizeBytes = std::uint64_t{64} << 20;

// An empty result tells the caller to skip the checks that need this file. The reason is already
// among the findings by then, except when an optional file is simply absent, which is no finding.
std::optional<RecordFile> Load(const DataDir& dir, Findings& out, std::string_view name,
                               std::size_t length, std::int64_t records, bool required) {
  if (!dir.Exists(name)) {
    if (required) out.Add(name, "size", "missing");
    return std::nullopt;
  }
  // The size first: a file of the wrong size is reported without being read (it may be a
  // sparse terabyte).
  std::error_code ec;
  const std::uint64_t on_disk = FileBytes(dir, name, ec);
  if (ec) throw DiskError("cannot read " + std::string(name) + ": " + ec.message());
  // With 100 records of 64 bytes the file must have exactly 6400 bytes. For a negative `records`
  // there is no wanted size, and the zero is not used.
  const std::uint64_t want = records >= 0 ? static_cast<std::uint64_t>(records) * length : 0;
  // A file of open length is held only to the upper limit here; whether it divides into whole
  // records is tested after the read.
  if ((records >= 0 && on_disk != want) || (records < 0 && on_disk > kMostAnySizeBytes)) {
    out.Add(
        name, "size",
        Num(static_cast<std::int64_t>(on_disk)) + " bytes where " +
            (records >= 0 ? Num(records) + " records of " + Num(static_cast<std::int64_t>(length)) +
                                " bytes make " + Num(static_cast<std::int64_t>(want))
                          : "no such file holds more than " +
                                Num(static_cast<std::int64_t>(kMostAnySizeBytes))));
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadBytes(dir, name);
  if (!bytes) {
    // ReadBytes asks again whether the file exists, so one that vanished since the test above is
    // reported in the same way.
    if (required) out.Add(name, "size", "missing");
    return std::nullopt;
  }
  const std::uint64_t size = bytes->size();
  // The size is taken again from the bytes in hand, because the file may have changed since it was
  // measured and the checks rely on the record count being right.
  if (records >= 0 && size != static_cast<std::uint64_t>(records) * length) {
    out.Add(name, "size",
            Num(static_cast<std::int64_t>(size)) + " bytes where " + Num(records) + " records of " +
                Num(static_cast<std::int64_t>(length)) + " bytes make " +
                Num(records * static_cast<std::int64_t>(length)));
    return std::nullopt;
  }
  // 130 bytes with a record length of 64 leave a remainder of 2, so the file is refused. An empty
  // file passes as zero records.
  if (records < 0 && size % length != 0) {
    out.Add(name, "size",
            Num(static_cast<std::int64_t>(size)) + " bytes is no whole number of " +
                Num(static_cast<std::int64_t>(length)) + "-byte records");
    return std::nullopt;
  }
  // The checks work on this copy in memory, so they see one unchanging state of the file however
  // often they return to a record.
  return RecordFile(std::make_unique<MemoryStorage>(Bytes8(bytes->begin(), bytes->end())),
                    std::string(name), length);
}

// Record numbers start at 1, here and in the loops below.
Bytes8 RecordAt(const RecordFile& f, std::int64_t n) {
  Bytes8 b(f.RecordLength());
  f.Read(n, b);
  return b;
}

// --- The keyed files ---------------------------------------------------------------------

void CheckChains(const RecordFile& file, const KeyedFile& kf, Findings& out) {
  for (const std::string& p : ChainProblems(file, kf)) out.Add(file.name(), "chain", p);
}

// Describes one kind of list that stock items own. The two owner offsets point into the stock
// record, while `back_slot` points into the member record and is empty for a kind whose members do
// not name their item.
struct OwnedChain {
  const ChainLayout* layout;
  KeyedFile kf;
  std::size_t owner_flag;
  std::size_t owner_head;
  std::optional<std::size_t> back_slot;  // where a member names its item (lots, locations)
  std::string_view head_name;
};

// Walks every item's chain in one owned file; every used record must be reached exactly once.
void CheckOwnedChain(const RecordFile& stock, const RecordFile& file, const OwnedChain& oc,
                     Findings& out) {
  const ChainLayout& L = *oc.layout;
  const std::int64_t slots = oc.kf.slots;
  // For each record, the slot of the item whose chain reached it first, or 0 while none has. Index
  // 0 is unused, so record numbers serve directly as indexes.
  std::vector<std::int64_t> owner(static_cast<std::size_t>(slots) + 1, 0);
  std::vector<Bytes8> recs(static_cast<std::size_t>(slots) + 1);
  // All records are read up front because the walks jump about in the file. The file must
  // therefore hold at least `slots` records.
  for (std::int64_t n = 1; n <= slots; ++n) recs[static_cast<std::size_t>(n)] = RecordAt(file, n);
  auto rec = [&](std::int64_t n) -> const Bytes8& { return recs[static_cast<std::size_t>(n)]; };
  const std::string name = file.name();

  for (std::int64_t s = 1; s <= stock.Count(); ++s) {
    const Bytes8 item = RecordAt(stock, s);
    if (item[StockRecord::kStatus] == kFreeByte || item[oc.owner_flag] == kFreeByte) continue;
    // The head is stored as a single-precision number and converted to a record number. Zero means
    // no list even when the flag is set; a negative or too large number is reported against
    // STOCK.DAT, since the item holds the bad value.
    const std::int64_t head = RecordNumberOf(GetSingle(item, oc.owner_head));
    if (head == 0) continue;
    if (head < 1 || head > slots) {
      out.Add("STOCK.DAT", "owner",
              "record " + Num(s) + ": " + std::string(oc.head_name) + " " + Num(head) +
                  " lies outside " + name);
      continue;
    }
    if (rec(head)[L.status] == kFreeByte) continue;  // reads as an empty list
    // A finding, but no reason to stop: the walk still goes on from here, so that the records
    // behind this head are not reported as orphans as well.
    if (rec(head)[L.prev_flag] != kFreeByte)
      out.Add(
          name, "owner",
          "record " + Num(head) + ": first of item " + Num(s) + "'s chain but has a predecessor");
    std::int64_t n = head;
    // Each round either claims an unclaimed record or leaves the loop, so even a circular chain
    // ends. The step limit is a second guard.
    for (std::int64_t steps = 0;; ++steps) {
      const Bytes8& r = rec(n);
      if (r[L.status] == kFreeByte) break;
      std::int64_t& first = owner[static_cast<std::size_t>(n)];
      // If item 3 has the chain 5, 9, 5, the third round finds record 5 already claimed by 3 and
      // reports a loop. If item 7's chain then runs into record 9, that is reported as shared by
      // items 3 and 7, and the walk stops because the rest was covered before.
      if (first != 0) {
        out.Add(name, "owner",
                "record " + Num(n) + ": in the chain of item " + Num(first) +
                    (first == s ? " twice (the chain loops)" : " and of item " + Num(s)));
        break;
      }
      first = s;
      // The item number in a member has the same form as the links of its layout: a 32-bit integer
      // with long links, otherwise a single. A wrong number is reported, but the record still
      // counts as reached.
      if (oc.back_slot) {
        const std::int64_t back = L.links == LinkForm::Long
                                      ? GetInt32(r, *oc.back_slot)
                                      : RecordNumberOf(GetSingle(r, *oc.back_slot));
        if (back != s)
          out.Add(name, "owner",
                  "record " + Num(n) + ": names item " + Num(back) +
                      " but is in the chain of item " + Num(s));
      }
      if (r[L.next_flag] == kFreeByte || steps > slots) break;
      const std::int64_t next = GetLink(L, r, L.next_link);
      if (next < 1 || next > slots) break;  // the chain check reports it
      n = next;
    }
  }
  // This has to wait until every item has been walked. A chain cut short by a bad link leaves the
  // records behind it unclaimed, so one broken link can bring several orphans.
  for (std::int64_t n = 1; n <= slots; ++n)
    if (rec(n)[L.status] != kFreeByte && owner[static_cast<std::size_t>(n)] == 0)
      out.Add(name, "orphan", "record " + Num(n) + ": in use, but no item's chain reaches it");
}

// --- Customer indexes ----------------------------------------------------------------------

// The last used entry (1 when none is used).
std::int64_t LastUsedEntry(const RecordFile& index) {
  // Searches backwards and stops at entry 2, because entry 1 is the header. Free entries in the
  // middle do not matter, only the last used one.
  for (std::int64_t n = index.Count(); n >= 2; --n)
    if (RecordAt(index, n)[0] != kFreeByte) return n;
  return 1;
}

// Compares in both directions: each used entry must lead to a customer whose key it holds, and
// each customer must have such an entry. `entry_of` links the two passes.
void CheckCustomerIndex(const RecordFile& customers, const RecordFile& index,
                        CustomerIndexKind kind, Findings& out) {
  const std::string name = index.name();
  const std::int64_t slots = customers.Count();
  const std::int64_t count = IndexCount(index);
  const std::int64_t last = LastUsedEntry(index);
  // The header count includes the header itself, so an index of three customers packed in entries
  // 2 to 4 has a count of 4. A count outside the file gets its own message and is not compared
  // with the last used entry.
  if (count < 1 || count > index.Count())
    out.Add(name, "header",
            "header count " + Num(count) + " lies outside 1 to " + Num(index.Count()));
  else if (count != last)
    out.Add(name, "header",
            "header count " + Num(count) + ", but the last used entry is " + Num(last));

  std::map<std::int64_t, std::int64_t> entry_of;  // customer slot -> its valid entry
  Bytes8 previous;
  bool order_reported = false;
  const bool sorted = IndexIsSorted(index, kind);
  for (std::int64_t n = 2; n <= last; ++n) {
    const Bytes8 e = RecordAt(index, n);
    if (e[0] == kFreeByte) {
      out.Add(name, "packing", "entry " + Num(n) + " is free between used entries");
      continue;
    }
    // Just the first break in the order is reported. `previous` is the last used entry, even a
    // stale one, and free entries are skipped, so a gap does not hide a wrong order.
    if (sorted && !previous.empty() && !order_reported && IndexEntryBefore(kind, e, previous)) {
      out.Add(name, "order",
              "marked sorted, but entry " + Num(n) + " sorts before the one above it");
      order_reported = true;
    }
    previous = e;
    const std::int64_t s = IndexEntrySlot(index, n);
    if (s < 1 || s > slots) {
      out.Add(name, "stale", "entry " + Num(n) + " names slot " + Num(s) + " outside CUSTOMER.DAT");
      continue;
    }
    const CustomerRecord r = customers.Get<CustomerRecord>(s);
    if (r.IsFree()) {
      out.Add(name, "stale",
              "entry " + Num(n) + " names slot " + Num(s) + ", which holds no customer");
      continue;
    }
    // An entry that fails here is not recorded in `entry_of`. If it was the only one for the
    // customer in slot 12, that customer is also reported as missing below.
    if (!IndexEntryHolds(kind, e, IndexKeyFor(kind, r, s))) {
      out.Add(name, "stale",
              "entry " + Num(n) + " does not hold the key of the customer in slot " + Num(s));
      continue;
    }
    // The first valid entry stays in the map, so a third entry for the same customer is again
    // reported against the first.
    auto [it, fresh] = entry_of.emplace(s, n);
    if (!fresh)
      out.Add(name, "duplicate",
              "entries " + Num(it->second) + " and " + Num(n) + " both name the customer in slot " +
                  Num(s));
  }
  for (std::int64_t s = 1; s <= slots; ++s)
    if (!customers.Get<CustomerRecord>(s).IsFree() && entry_of.count(s) == 0)
      out.Add(name, "missing", "the customer in slot " + Num(s) + " has no entry");
}

// --- STOCK.INX -----------------------------------------------------------------------------

void CheckStockIndex(const RecordFile& stock, const RecordFile& index, Findings& out) {
  // Unlike the customer indexes, this one has no header: entries start at 1, and no order is
  // checked.
  const std::string name = index.name();
  std::int64_t first_free = 0;
  std::map<std::int64_t, std::int64_t> entry_of;
  for (std::int64_t n = 1; n <= index.Count(); ++n) {
    const StockIndexEntry e = index.Get<StockIndexEntry>(n);
    if (e.Status() == kFreeByte) {
      if (first_free == 0) first_free = n;
      continue;
    }
    // `first_free` keeps the first gap for good. With entry 4 free and entries 6 and 7 used, both
    // are reported and both messages name entry 4.
    if (first_free != 0) {
      out.Add(name, "packing",
              "entry " + Num(n) + " is used after the free entry " + Num(first_free));
    }
    const std::int64_t s = e.SlotNumber();
    if (s < 1 || s > stock.Count()) {
      out.Add(name, "stale", "entry " + Num(n) + " names slot " + Num(s) + " outside STOCK.DAT");
      continue;
    }
    const StockRecord item = stock.Get<StockRecord>(s);
    if (item.Status() == kFreeByte) continue;  // a deleted item's entry: passed over until rebuilt
    if (e.Key() != StockIndexKey(item.StockNumber())) {
      out.Add(name, "stale",
              "entry " + Num(n) + " does not hold the stock number of the item in slot " + Num(s));
      continue;
    }
    auto [it, fresh] = entry_of.emplace(s, n);
    if (!fresh)
      out.Add(name, "duplicate",
              "entries " + Num(it->second) + " and " + Num(n) + " both lead to the item in slot " +
                  Num(s));
  }
  if (first_free == 0) return;  // full: a new item goes without its entry until the next rebuild
  for (std::int64_t s = 1; s <= stock.Count(); ++s)
    if (stock.Get<StockRecord>(s).Status() != kFreeByte && entry_of.count(s) == 0)
      out.Add(name, "missing", "the item in slot " + Num(s) + " has no entry");
}

// --- Invoices ------------------------------------------------------------------------------

std::int64_t HighestInvoice(const RecordFile& invoices) {
  // Counts records with status 0 alone and gives 0 when there are none. The check and the repair
  // both use it, so they agree on when the counter is too low.
  std::int64_t highest = 0;
  for (std::int64_t n = 1; n <= invoices.Count(); ++n) {
    const InvoiceRecord r = invoices.Get<InvoiceRecord>(n);
    if (r.Status() == 0) highest = std::max<std::int64_t>(highest, r.InvoiceNumber());
  }
  return highest;
}

std::int64_t InvoiceCounter(const DataDir& dir) {
  // Rounded before the cast, which would otherwise drop the fraction and turn 1233.9999 into 1233.
  return static_cast<std::int64_t>(std::nearbyint(ReadStoredInvoiceCounter(dir)));
}

void CheckInvoices(const DataDir& dir, const RecordFile& invoices, Findings& out) {
  std::int64_t first_free = 0;
  std::map<std::int32_t, std::int64_t> record_of;
  for (std::int64_t n = 1; n <= invoices.Count(); ++n) {
    const InvoiceRecord r = invoices.Get<InvoiceRecord>(n);
    if (r.Status() == kFreeByte) {
      if (first_free == 0) first_free = n;
      continue;
    }
    // A record with an unknown status is left out of the gap and duplicate tests, and
    // HighestInvoice passes over it too.
    if (r.Status() != 0) {
      out.Add("INVOICE.DAT", "status",
              "record " + Num(n) + ": status " + Num(r.Status()) + " is neither used nor free");
      continue;
    }
    if (first_free != 0)
      out.Add("INVOICE.DAT", "gap",
              "record " + Num(n) + " holds an invoice after the free record " + Num(first_free));
    auto [it, fresh] = record_of.emplace(r.InvoiceNumber(), n);
    if (!fresh)
      out.Add("INVOICE.DAT", "duplicate",
              "invoice number " + Num(r.InvoiceNumber()) + " is stored in records " +
                  Num(it->second) + " and " + Num(n));
  }
  // The absence of the counter file is already reported by Check, so there is just nothing to
  // compare.
  if (!dir.Exists("INVOICE.INI")) return;
  const std::int64_t highest = HighestInvoice(invoices);
  const std::int64_t counter = InvoiceCounter(dir);
  // A counter equal to the highest number passes. With 1204 as the highest stored number, 1203
  // gives a finding and 1204 does not.
  if (counter < highest)
    out.Add("INVOICE.INI", "counter",
            "the invoice counter " + Num(counter) + " is below the highest stored invoice number " +
                Num(highest) + ": the next sale would repeat a number");
}

// Every file and rule. `indexes_with_findings` (when given) learns which index files the repair
// would rebuild.
std::vector<std::string> Check(const DataDir& dir, const Capacities& caps,
                               std::set<std::string>* indexes_with_findings) {
  Findings out;
  // An unfinished operation does not stop the check; the files are examined as they stand.
  if (JournalHoldsOperation(dir))
    out.Add(kJournalName, "journal",
            "an interrupted operation is not finished yet (the next program to start finishes "
            "it; setup --check --repair does it now)");
  // These files are tested for presence alone; their contents are not looked at here.
  for (std::string_view name : {"TAX.INI", "SALES.INI", "INVOICE.INI", "OPENPAGE.INI",
                                "MAINMENU.DAT", "CUSTMENU.DAT", "STOKMENU.DAT", "SALEMENU.DAT"})
    if (!dir.Exists(name)) out.Add(name, "size", "missing");

  auto customers =
      Load(dir, out, kCustomerFileName, CustomerRecord::kLength, caps.CustomerSlots(), true);
  auto stock = Load(dir, out, kStockFileName, StockRecord::kLength, caps.StockSlots, true);
  auto purchases =
      Load(dir, out, kPurchaseFileName, PurchaseRecord::kLength, caps.PurchaseSlots, true);
  auto locations =
      Load(dir, out, kLocationFileName, LocationRecord::kLength, caps.LocationSlots, true);
  auto components =
      Load(dir, out, kComponentFileName, ComponentRecord::kLength, caps.ComponentSlots, true);
  auto invoices = Load(dir, out, "INVOICE.DAT", InvoiceRecord::kLength, caps.InvoiceSlots, true);
  auto stock_index =
      Load(dir, out, kStockIndexFileName, StockIndexEntry::kLength, caps.StockSlots, false);
  // The loaded records are dropped, as these two calls are made for their size findings. Both
  // files may be absent and may hold any whole number of records within the size limit.
  Load(dir, out, kSalespersonFileName, SalespersonRecord::kLength, -1, false);
  Load(dir, out, kCompanyFileName, CompanyRecord::kLength, -1, false);
  // Kept in step with kCustomerIndexes by position. An index that did not load still takes its
  // place as an empty value, or the later ones would be checked as the wrong kind.
  std::vector<std::optional<RecordFile>> indexes;
  for (const CustomerIndexInfo& info : kCustomerIndexes)
    indexes.push_back(
        Load(dir, out, info.file_name, info.record_length, caps.CustomerPrimeSlots, true));

  if (customers) CheckChains(*customers, CustomerKeyedFile(caps), out);
  if (stock) CheckChains(*stock, StockKeyedFile(caps), out);
  const OwnedChain owned[] = {
      {&kPurchaseChain, PurchaseKeyedFile(caps), StockRecord::kPurchaseFlag,
       StockRecord::kPurchaseHead, PurchaseRecord::kStockSlot, "PurchaseHead"},
      {&kLocationChain, LocationKeyedFile(caps), StockRecord::kLocationFlag,
       StockRecord::kLocationHead, LocationRecord::kStockSlot, "LocationHead"},
      {&kComponentChain, ComponentKeyedFile(caps), StockRecord::kAssemblyFlag,
       StockRecord::kComponentHead, std::nullopt, "ComponentHead"},
  };
  // Must be in the same order as `owned`, since the loop pairs the two by position.
  std::optional<RecordFile>* owned_files[] = {&purchases, &locations, &components};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!*owned_files[i]) continue;
    CheckChains(**owned_files[i], owned[i].kf, out);
    // The chains inside the file can be checked alone, but ownership needs the stock records as
    // well.
    if (stock) CheckOwnedChain(*stock, **owned_files[i], owned[i], out);
  }
  if (customers) {
    for (std::size_t i = 0; i < kCustomerIndexes.size(); ++i) {
      if (!indexes[i]) continue;
      CheckCustomerIndex(*customers, *indexes[i], kCustomerIndexes[i].kind, out);
      // Reached only by an index that loaded, so one that is missing or has the wrong size does
      // not enter the set.
      if (indexes_with_findings && out.Any(kCustomerIndexes[i].file_name))
        indexes_with_findings->insert(std::string(kCustomerIndexes[i].file_name));
    }
  }
  if (stock && stock_index) {
    CheckStockIndex(*stock, *stock_index, out);
    if (indexes_with_findings && out.Any(kStockIndexFileName))
      indexes_with_findings->insert(std::string(kStockIndexFileName));
  }
  if (invoices) CheckInvoices(dir, *invoices, out);
  return out.Take();
}

// --- Repair --------------------------------------------------------------------------------

// A customer's key, as its chain compares it.
bool SameCustomerKey(const CustomerRecord& a, const CustomerRecord& b) {
  // As soon as either record has a phone number, the numbers alone decide: a customer with one and
  // a customer without differ even under the same name. With no numbers, case is ignored in the
  // last name but counts in the first, so "smith" equals "SMITH" while "ann" and "Ann" differ.
  if (a.Phone() != 0 || b.Phone() != 0) return a.Phone() == b.Phone();
  return UpperCase(Trim(a.LastName())) == UpperCase(Trim(b.LastName())) &&
         Trim(a.FirstName()) == Trim(b.FirstName());
}

// Only blanks at the end are dropped; a leading blank makes a different stock number.
bool SameStockKey(const StockRecord& a, const StockRecord& b) {
  return UpperCase(TrimRight(a.StockNumber())) == UpperCase(TrimRight(b.StockNumber()));
}

// Whether the chain headed at `home` (a proper head) holds a record other than `slot` with the
// key `same` accepts.
template <class R, class Same>
bool KeyStoredInChain(const RecordFile& file, const ChainLayout& L, std::int64_t home,
                      std::int64_t slot, const R& lone, Same same) {
  // Every doubtful case gives false: a home outside the file, a free record, a bad link, or a loop
  // that uses up the step limit. The caller frees a record on true alone, so damage in the chain
  // leaves the record in place.
  const std::int64_t slots = file.Count();
  if (home < 1 || home > slots) return false;
  std::int64_t n = home;
  for (std::int64_t steps = 0; steps <= slots; ++steps) {
    const R r = file.Get<R>(n);
    if (r.bytes[L.status] == kFreeByte) return false;
    if (n != slot && same(r, lone)) return true;
    if (r.bytes[L.next_flag] == kFreeByte) return false;
    n = GetLink(L, r.bytes, L.next_link);
    if (n < 1 || n > slots) return false;
  }
  return false;
}

// Frees the lone records no chain reaches whose key is stored in their chain: what a failed add
// left behind. Returns the freed slots.
template <class R, class Same>
std::vector<std::int64_t> FreeLoneDuplicates(RecordFile& file, const ChainLayout& L, Same same) {
  std::vector<std::int64_t> freed;
  for (std::int64_t s = 1; s <= file.Count(); ++s) {
    const R r = file.Get<R>(s);
    // Only a used record with no neighbour on either side is a candidate; one with a neighbour may
    // be part of a chain, and freeing it would break the links.
    if (r.bytes[L.status] == kFreeByte || r.bytes[L.prev_flag] != kFreeByte ||
        r.bytes[L.next_flag] != kFreeByte)
      continue;
    // The home slot is read without testing that the layout has one, so this may be called only
    // for layouts that do.
    const std::int64_t home = GetLink(L, r.bytes, *L.home_slot);
    if (home == s) continue;  // a head in its home slot: reached
    // A lone record whose key is not found in its chain may be the only copy, so it is kept.
    if (!KeyStoredInChain<R>(file, L, home, s, r, same)) continue;
    file.Put(s, R::Empty());
    freed.push_back(s);
  }
  return freed;
}

}  // namespace

// Writes the used customers in slot order, not in key order, and returns the line for the list of
// changes. The index must already have its full length, since its record count sets how many
// entries fit and no records are added.
std::string RebuildCustomerIndex(const RecordFile& customers, RecordFile& index,
                                 CustomerIndexKind kind) {
  const std::int64_t entries = index.Count();
  std::vector<Bytes8> want;
  want.reserve(static_cast<std::size_t>(entries));
  for (std::int64_t s = 1; s <= customers.Count(); ++s) {
    const CustomerRecord r = customers.Get<CustomerRecord>(s);
    if (!r.IsFree()) want.push_back(UsedIndexEntry(kind, IndexKeyFor(kind, r, s), s));
  }
  const std::size_t customers_in_use = want.size();
  // One record goes to the header, so an index of 10 records has room for 9 customers. When there
  // are more, those in the highest slots are left out, and the returned line says how many.
  const std::size_t room = static_cast<std::size_t>(std::max<std::int64_t>(entries - 1, 0));
  if (want.size() > room) want.resize(room);
  Bytes8 header = EmptyIndexHeaderImage(kind);
  // The last four bytes of the header hold the number of the last used entry: three customers give
  // 4, the value CheckCustomerIndex expects.
  PutInt32(header, header.size() - 4, static_cast<std::int32_t>(want.size() + 1));
  // Here and in the loop below a record is written only if it differs, so entries that are already
  // right stay untouched.
  if (RecordAt(index, 1) != header) index.Write(1, header);
  const Bytes8 free = EmptyIndexEntryImage(kind);
  // Entry n takes element n - 2. With 10 records and three customers, entries 2 to 4 are filled
  // and 5 to 10 are set free, which also clears old entries behind the new end.
  for (std::int64_t n = 2; n <= entries; ++n) {
    const Bytes8& e = n - 2 < static_cast<std::int64_t>(want.size())
                          ? want[static_cast<std::size_t>(n - 2)]
                          : free;
    if (RecordAt(index, n) != e) index.Write(n, e);
  }
  std::string line = "rebuilt " + std::string(index.name()) +
                     " from CUSTOMER.DAT: " + Num(static_cast<std::int64_t>(want.size())) +
                     " entries";
  if (customers_in_use > want.size())
    line += "; it has no room for the other " +
            Num(static_cast<std::int64_t>(customers_in_use - want.size())) + " customers";
  return line;
}

// Passing no set means that nothing is collected for a rebuild; the findings are all the caller
// gets.
std::vector<std::string> CheckInstallation(const DataDir& dir, const Capacities& caps) {
  // What this program itself journalled is complete: made durable, it is no journal left behind.
  dir.Checkpoint();
  return Check(dir, caps, nullptr);
}

// Returns one line for each change made, so an empty list means there was nothing to do. Problems
// that this function has no step for, such as broken chains, are not mentioned; CheckInstallation
// reports those.
std::vector<std::string> RepairInstallation(const DataDir& dir, const Capacities& caps) {
  std::vector<std::string> changes;
  // The whole repair is one operation: the steps below join it.
  OperationScope repair(dir, {});
  // A repair step runs only on a file of exactly the expected size. The error code can be ignored,
  // because a failed size query gives the largest possible value, which does not match, and the
  // step is skipped.
  auto sized = [&](std::string_view name, std::size_t length, std::int64_t records) {
    std::error_code ec;
    return dir.Exists(name) &&
           FileBytes(dir, name, ec) == static_cast<std::uintmax_t>(records) * length;
  };

  // Duplicates first: the indexes are then rebuilt without them.
  if (sized(kCustomerFileName, CustomerRecord::kLength, caps.CustomerSlots())) {
    // Opened through the data directory and not with Load, since a change to a copy in memory
    // would be lost.
    RecordFile customers = dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
    OperationScope op(dir, {&customers});
    for (std::int64_t s :
         FreeLoneDuplicates<CustomerRecord>(customers, kCustomerChain, SameCustomerKey))
      changes.push_back("CUSTOMER.DAT: freed slot " + Num(s) +
                        ", a copy no chain reaches of a customer stored in its chain");
    op.Commit();
  }
  if (sized(kStockFileName, StockRecord::kLength, caps.StockSlots)) {
    RecordFile stock = dir.OpenRecords(kStockFileName, StockRecord::kLength);
    OperationScope op(dir, {&stock});
    for (std::int64_t s : FreeLoneDuplicates<StockRecord>(stock, kStockChain, SameStockKey))
      changes.push_back("STOCK.DAT: freed slot " + Num(s) +
                        ", a copy no chain reaches of an item stored in its chain");
    op.Commit();
  }

  std::set<std::string> rebuild;
  // Run for the set alone, and its findings are dropped. It must come after the freeing above: an
  // entry that led to a freed slot is now stale, which puts its index in the set.
  Check(dir, caps, &rebuild);
  // The set may name just STOCK.INX; then no customer index is opened and this block changes
  // nothing.
  if (!rebuild.empty() && sized(kCustomerFileName, CustomerRecord::kLength, caps.CustomerSlots())) {
    RecordFile customers = dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
    std::vector<std::pair<CustomerIndexKind, RecordFile>> files;
    for (const CustomerIndexInfo& info : kCustomerIndexes)
      if (rebuild.count(std::string(info.file_name)) != 0)
        files.emplace_back(info.kind, OpenCustomerIndex(dir, info.kind));
    OperationScope op(dir, {});
    // The files are attached once the vector is complete, so none of them is moved by its growth
    // afterwards. This must also come before the rebuild, which writes to them.
    for (auto& [kind, file] : files) op.Attach(file);
    for (auto& [kind, file] : files) changes.push_back(RebuildCustomerIndex(customers, file, kind));
    op.Commit();
  }
  if (rebuild.count(std::string(kStockIndexFileName)) != 0) {
    ScriptBackend quiet;  // the store's notice goes to a screen nobody sees
    Console con(quiet);
    const Installation inst{dir, caps};
    StockStore store(inst);
    store.RebuildStockIndex();
    changes.push_back("rebuilt STOCK.INX from STOCK.DAT");
  }

  if (sized("INVOICE.DAT", InvoiceRecord::kLength, caps.InvoiceSlots) &&
      dir.Exists("INVOICE.INI")) {
    const RecordFile invoices = dir.OpenRecordsToRead("INVOICE.DAT", InvoiceRecord::kLength);
    const std::int64_t highest = HighestInvoice(invoices);
    const std::int64_t counter = InvoiceCounter(dir);
    // The counter is only ever raised. One that is ahead of the stored invoices is left alone, as
    // lowering it could give out a number a second time.
    if (counter < highest) {
      // The counter is written as a single-precision number, which holds every whole number
      // exactly up to 16,777,216.
      WriteInvoiceCounter(dir, static_cast<float>(highest));
      changes.push_back("INVOICE.INI: the invoice counter raised from " + Num(counter) + " to " +
                        Num(highest) + ", the highest stored invoice number");
    }
  }
  // Reached only when all the steps above have returned; an exception in any of them leaves the
  // function before this commit.
  repair.Commit();
  return changes;
}

}  // namespace shelfward
