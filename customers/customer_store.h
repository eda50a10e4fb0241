// The customer store: CUSTOMER.DAT and the six customer index files. The customer dialogues
// read through it and change the files only through its operations; the order of the writes of
// each operation, and what follows a customer that moves, live here.
//
// Opening a store opens the seven files (FileNotFound when one is missing) and keeps them open.
//
// Writing. Every operation that writes runs inside one OperationScope on the store's files (it
// joins an operation the caller already has open, such as the close of a sale) and opens nothing
// during its writes: either all of its writes land or none does.
//
// Keys. A customer is kept by telephone number or, without one, by name (last name trimmed and
// upper-cased, first name trimmed). A customer kept by name lives in the chain of its name: a
// change of the name moves it to the chain of the new name.
//
// Moves. When the keyed scheme moves a customer to another slot (an add relocating a foreign
// record out of its home slot, a delete moving a chain head's successor into the head slot), its
// index entries follow it in the same operation. Index entries of a customer that is deleted or
// moved by a rename go before the release, which may move another record into the freed slot.
//
// Progress. The store never draws and never waits: every slot an operation releases calls the
// `released` callback the caller gave, and the dialogue shows "COMPUTER IS WORKING" for it once
// the operation is over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "customers/customer_file.h"
#include "customers/customer_index.h"
#include "customers/customer_record.h"
#include "store/files.h"

namespace shelfward {

// The key a customer is selected by: a telephone number (`last` empty) or a name.
struct CustomerKey {
  double phone = 0;
  std::string first;  // as typed, trimmed
  std::string last;   // trimmed and upper-cased
  std::int64_t home = 0;

  bool ByPhone() const { return last.empty(); }
};

class CustomerStore {
 public:
  enum class Outcome { Done, NameAlreadyStored, FileFull };

  explicit CustomerStore(const Installation& inst, CustomerReleased released = {});
  CustomerStore(const CustomerStore&) = delete;
  CustomerStore& operator=(const CustomerStore&) = delete;

  const Capacities& caps() const { return inst_.caps; }
  const DataDir& dir() const { return inst_.dir; }  // for the lists' page reads
  // The record in a slot (1..CustomerSlots), free or not.
  CustomerRecord Read(std::int64_t slot) const { return customers_.Get<CustomerRecord>(slot); }
  // Read access for the lists: CUSTOMER.DAT's record count and an index file.
  std::int64_t Slots() const { return customers_.Count(); }
  const RecordFile& Index(CustomerIndexKind kind) const { return indexes_[kind]; }

  // Looks the key up from `slot` (its home slot); on RecordFound `slot` is the customer's slot.
  // Nothing is written and only the key's chain is read (FindCustomerSlot); on NoRecord `slot`
  // is where that walk ended.
  SeekResult Find(const CustomerKey& key, std::int64_t& slot) const;
  // The first step of an add: finds the key, or reserves a slot for it in its chain and returns
  // NoRecord with the reserved slot. Reserving may move a foreign record out of the home slot
  // (its entries follow it; a slot is released). FileFull: no free slot; nothing
  // written.
  SeekResult Reserve(const CustomerKey& key, std::int64_t& slot) {
    return Seek(key, slot, SeekMode::Add);
  }
  // Gives back a reservation the clerk declined to write.
  void CancelReservation(std::int64_t slot);

  // Stores a new customer in the slot `Reserve` gave: the data fields of `data` (names to zip
  // code), the telephone and home slot of `key`, and an entry in every index. A customer kept by
  // name whose name in `data` is not the key's is stored in the chain of that name instead (the
  // reservation is given back first); NameAlreadyStored or FileFull then leave it unstored.
  // The key is sought again inside the add's operation: when another till stored its own add in
  // the reserved slot meanwhile, this one goes into a new slot of the chain; when another till
  // stored the same key meanwhile, NameAlreadyStored (by telephone too).
  Outcome Add(std::int64_t slot, const CustomerKey& key, const CustomerRecord& data);
  // Rewrites the customer at `slot` (stored as `before`, found by `key`) with the data of
  // `after`; the telephone number and home slot stay. The indexes whose values changed get their
  // entries replaced. A customer kept by name whose name changed is renamed (see Rename).
  Outcome Change(std::int64_t slot, const CustomerKey& key, const CustomerRecord& before,
                 const CustomerRecord& after);
  // Moves the customer kept by name at `slot` (stored as `before`) into the chain of the name
  // `after` carries, with the data of `after`; the old slot is released.
  // NameAlreadyStored or FileFull change nothing.
  Outcome Rename(std::int64_t slot, const CustomerRecord& before, const CustomerRecord& after);
  // Deletes the customer at `slot` with its index entries; its slot is released.
  void Delete(std::int64_t slot);

  // Sorts one index for a listing (see SortIndex), in an operation of its own; returns the pass
  // number SortIndex returns.
  std::size_t SortForListing(CustomerIndexKind kind);

  // Whether the index images read by the last operation are kept for the next (for tests; see
  // CustomerIndexes).
  bool KeepsImages() const { return indexes_.KeepsImages(); }

 private:
  SeekResult Seek(const CustomerKey& key, std::int64_t& slot, SeekMode mode);
  // Stores `edited` under its own name key in a slot of that name's chain. `reserved` > 0: a
  // reservation of the add to give back first. `old_slot` > 0: the customer's present slot
  // (stored as `before`), released once the new one is written.
  Outcome StoreUnderOwnName(const CustomerRecord& edited, std::int64_t reserved,
                            std::int64_t old_slot, const CustomerRecord& before);
  void WriteNew(std::int64_t slot, CustomerRecord record, double phone, std::int64_t home);

  const Installation& inst_;
  RecordFile customers_;
  CustomerIndexes indexes_;
  MoveObserver follow_;
  CustomerReleased released_;
  // The probes for a free slot ask the statuses the indexes keep before they read the file.
  NextFreeSlot next_free_;
};

}  // namespace shelfward
