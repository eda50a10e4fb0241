// The customer index files (layouts in customer_record.h): opening them, reading their entries,
// keeping them in step with CUSTOMER.DAT and sorting them for the lists.
//
// The five value indexes (name, city, state, zip, telephone) and CUSTREC.INX (key = the slot)
// get one entry per customer. Entries stay packed from record 2 up to the header's count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "customers/customer_record.h"
#include "store/files.h"

namespace shelfward {

// Opens an existing index file for random access with its record length; FileNotFound when it
// is missing.
RecordFile OpenCustomerIndex(const DataDir& dir, CustomerIndexKind kind);

// The six index files, open (in the order of kCustomerIndexes).
//
// Kept images. The maintenance below reads each index whole (and, for the entries naming a slot
// without a customer, the statuses of CUSTOMER.DAT) and looks through it. A holder that brackets
// its operations with BeginOperation and Committed / Dropped lets the images it read (with the
// slots' statuses and the entries by the slot they name) serve the next operation too, as long
// as the seven files' change marks (DataDir::ChangeMark) say nobody else wrote them since: the
// marks it read at the start of the operation, plus one for each file the operation wrote. A
// file without a mark (no folder lock, no back end keeping marks), an operation that joined
// another one, a write of an index inside the operation that did not come from the images, or an
// operation dropped: the images go and are read again, as without a holder. What is written is
// the same either way.
class CustomerIndexes {
 public:
  // Opens all six; FileNotFound when one is missing.
  explicit CustomerIndexes(const DataDir& dir);
  ~CustomerIndexes();
  CustomerIndexes(const CustomerIndexes&) = delete;
  CustomerIndexes& operator=(const CustomerIndexes&) = delete;

  RecordFile& operator[](CustomerIndexKind kind) { return files_[static_cast<std::size_t>(kind)]; }
  const RecordFile& operator[](CustomerIndexKind kind) const {
    return files_[static_cast<std::size_t>(kind)];
  }
  std::vector<RecordFile>& files() { return files_; }

  // CUSTOMER.DAT, when the holder keeps it open: an entry naming a slot that holds no customer
  // then counts as free space for the maintenance below.
  void WatchCustomers(const RecordFile* customers);
  const RecordFile* customers() const { return customers_; }

  // The holder's operation on the seven files has opened (`outermost`: it began the operation
  // rather than joining one that is open).
  void BeginOperation(bool outermost);
  // Just before its Commit, then once the commit returned.
  void BeforeCommit();
  void Committed();
  // It ended without a commit, or its commit failed.
  void Dropped() noexcept;
  // Whether images are kept from the last operation (for tests).
  bool KeepsImages() const { return kept_ != nullptr; }

  // The first slot of CUSTOMER.DAT without a customer that the keyed probe from `start` would
  // find (keyed/chain.h NextFreeSlot), from the statuses kept for the open operation; nullopt
  // when none are kept or none is free.
  std::optional<std::int64_t> NextFreeSlot(const Capacities& caps, std::int64_t start,
                                           std::int64_t bound, std::int64_t skip);

  struct Kept;
  // The kept images for the open operation (read now when there are none; `with_statuses`: the
  // slots' statuses too), or null when this operation may not keep them.
  Kept* KeptFor(const Capacities& caps, bool with_statuses = false);

 private:
  void RefreshSlots();

  DataDir dir_;
  std::vector<RecordFile> files_;
  const RecordFile* customers_ = nullptr;
  std::unique_ptr<Kept> kept_;
  bool keeping_ = false;  // the open operation may use and keep the images
  std::vector<std::optional<std::uint64_t>> begin_marks_;  // the six indexes, then CUSTOMER.DAT
  std::vector<std::uint64_t> begin_held_;                  // writes held of each index at begin
  std::vector<bool> will_write_;                           // the operation holds writes of it
};

// The header's count: the record number of the last used entry (1 when the index is empty).
// Works on any customer index (the count sits in the last four bytes of record 1).
std::int64_t IndexCount(const RecordFile& index);
// Entry n's slot in CUSTOMER.DAT (n from 2 to the count).
std::int32_t IndexEntrySlot(const RecordFile& index, std::int64_t n);
// Whether entry n is in use (status 0).
bool IndexEntryUsed(const RecordFile& index, std::int64_t n);
// Whether the header carries the index's sorted marker (text markers compared trimmed).
bool IndexIsSorted(const RecordFile& index, CustomerIndexKind kind);

// Brings entries 2..count into ascending key order unless the header is marked sorted, then
// marks it sorted (the count stays). The result is the same as an exchange sort of adjacent
// entries: equal keys keep their order. CUSTCITY.INX is never sorted: nothing happens. Returns
// the number of the last pass that exchange sort makes (what the list shows after "RECORD
// NUMBER " at row 20), 0 when it would compare nothing.
std::size_t SortIndex(RecordFile& index, CustomerIndexKind kind);

// The index maintenance below writes through open index files (so an operation scope on them
// sees every write); the forms taking a DataDir open the six files for that one call.

// Whether each of the six indexes can take one more entry (a free entry, or one naming a slot
// without a customer). An add that finds one full stores nothing: "CUSTOMER FILE IS FULL".
bool IndexesHaveRoom(CustomerIndexes& indexes, const Capacities& caps);

// The maintenance heals what an interrupted removal can leave: entries are found past free ones,
// a free entry (or one naming no customer) is reused, and every write sets the header's count to
// the last entry in use.
//
// After `record` was written at `slot`: each index gets an entry for the record's value and
// that slot unless it has one already (into the first entry free for it). A full index stays
// without it: callers check IndexesHaveRoom first.
void AddIndexEntries(CustomerIndexes& indexes, const Capacities& caps, const CustomerRecord& record,
                     std::int64_t slot);
void AddIndexEntries(const DataDir& dir, const Capacities& caps, const CustomerRecord& record,
                     std::int64_t slot);
// After the customer with these values at `slot` was deleted (or changed away from them): each
// index loses the entry holding that value and slot, the entries after it move down by one.
void RemoveIndexEntries(CustomerIndexes& indexes, const Capacities& caps,
                        const CustomerRecord& record, std::int64_t slot);
void RemoveIndexEntries(const DataDir& dir, const Capacities& caps, const CustomerRecord& record,
                        std::int64_t slot);
// After the customer at `slot` was changed from `before` to `after`: each index whose value
// changed loses the entry of the old value and gets one for the new; an index whose value stayed
// is left as it is (apart from getting a missing entry).
void ChangeIndexEntries(CustomerIndexes& indexes, const Capacities& caps,
                        const CustomerRecord& before, const CustomerRecord& after,
                        std::int64_t slot);
// After a record moved from slot `from` to slot `to` in CUSTOMER.DAT: every entry naming `from`
// names `to` instead (CUSTREC.INX's key too). The marker turns unsorted where an entry changed.
void MoveIndexEntries(CustomerIndexes& indexes, const Capacities& caps, std::int64_t from,
                      std::int64_t to);
// MoveIndexEntries as the callback the keyed operations take (the files stay open while it is
// used).
std::function<void(std::int64_t, std::int64_t)> IndexMoveFollower(CustomerIndexes& indexes,
                                                                  const Capacities& caps);
std::function<void(std::int64_t, std::int64_t)> IndexMoveFollower(const DataDir& dir,
                                                                  const Capacities& caps);

// For the integrity check and its repair: the key field (key width bytes) an entry of this index
// holds for `record` stored at `slot`; whether entry bytes hold that key, as the maintenance
// compares them; whether entry `a` sorts before entry `b`; a used entry for a key and slot.
std::vector<std::uint8_t> IndexKeyFor(CustomerIndexKind kind, const CustomerRecord& record,
                                      std::int64_t slot);
bool IndexEntryHolds(CustomerIndexKind kind, const std::vector<std::uint8_t>& entry,
                     const std::vector<std::uint8_t>& key);
bool IndexEntryBefore(CustomerIndexKind kind, const std::vector<std::uint8_t>& a,
                      const std::vector<std::uint8_t>& b);
std::vector<std::uint8_t> UsedIndexEntry(CustomerIndexKind kind,
                                         const std::vector<std::uint8_t>& key, std::int64_t slot);

}  // namespace shelfward
