#include "customers/customer_store.h"

#include <utility>

#include "customers/customer_keys.h"
#include "store/operation.h"
#include "store/record_backend.h"
#include "values/bytes.h"
#include "values/errors.h"

namespace shelfward {
namespace {

// The name key a record would be found by once stored: its last name upper-cased, both names
// without the blanks around them.
std::pair<std::string, std::string> StoredNameKey(const CustomerRecord& r) {
  return {UpperCase(Trim(r.LastName())), Trim(r.FirstName())};
}

// The name key as the record's fields hold it (cut to the field widths).
std::pair<std::string, std::string> KeyAsStored(const CustomerKey& key) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetLastName(key.last);
  r.SetFirstName(key.first);
  return StoredNameKey(r);
}

// Whether `edited`, found by `key`, belongs to another chain than the key's: a customer kept by
// name whose name changed.
bool NameChanged(const CustomerKey& key, const CustomerRecord& edited) {
  return !key.ByPhone() && edited.Phone() == 0 && StoredNameKey(edited) != KeyAsStored(key);
}

// The customer data (names to telephone, the spare byte with them) copied into another slot's
// record; the chain header stays that slot's.
void CopyCustomerData(const CustomerRecord& from, CustomerRecord& to) {
  for (std::size_t i = CustomerRecord::kLastName; i < CustomerRecord::kLength; ++i)
    to.bytes[i] = from.bytes[i];
}

// One operation over the store's seven files. The index images it reads are kept for the next
// one while the files' change marks show no other writer (CustomerIndexes); an operation that
// ends without its commit drops them.
class StoreOperation {
 public:
  StoreOperation(const DataDir& dir, RecordFile& customers, CustomerIndexes& indexes)
      : outermost_(dir.ActiveScope() == nullptr), scope_(dir, {&customers}), indexes_(indexes) {
    for (RecordFile& index : indexes.files()) scope_.Attach(index);
    indexes_.BeginOperation(outermost_);
  }
  ~StoreOperation() {
    if (!committed_) indexes_.Dropped();
  }
  StoreOperation(const StoreOperation&) = delete;
  StoreOperation& operator=(const StoreOperation&) = delete;

  void Commit(OperationScope::Durability durability = OperationScope::Durability::Now) {
    indexes_.BeforeCommit();
    scope_.Commit(durability);
    committed_ = true;
    indexes_.Committed();
  }

 private:
  bool outermost_;
  OperationScope scope_;
  CustomerIndexes& indexes_;
  bool committed_ = false;
};

}  // namespace

CustomerStore::CustomerStore(const Installation& inst, CustomerReleased released)
    : inst_(inst),
      customers_(inst.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength)),
      indexes_(inst.dir),
      follow_(IndexMoveFollower(indexes_, inst.caps)),
      released_(std::move(released)),
      next_free_([this](std::int64_t start, std::int64_t bound, std::int64_t skip) {
        return indexes_.NextFreeSlot(inst_.caps, start, bound, skip);
      }) {
  // Every file whole before anything is shown or written: a file cut short stops here.
  auto whole = [](const RecordFile& file, std::int64_t records) {
    if (file.Count() < records)
      throw DamagedFile(file.name() + " holds " + std::to_string(file.Count()) +
                        " records where the installation's holds " + std::to_string(records));
  };
  whole(customers_, inst.caps.CustomerSlots());
  for (RecordFile& index : indexes_.files()) whole(index, inst.caps.CustomerPrimeSlots);
  indexes_.WatchCustomers(&customers_);
}

SeekResult CustomerStore::Find(const CustomerKey& key, std::int64_t& slot) const {
  // No operation: nothing is written. The walk reads one committed state of the shop.
  PageRead read(inst_.dir);
  return FindCustomerSlot(customers_, inst_.caps, key.first, key.last, key.phone, slot);
}

SeekResult CustomerStore::Seek(const CustomerKey& key, std::int64_t& slot, SeekMode mode) {
  StoreOperation op(inst_.dir, customers_, indexes_);
  // A new customer needs an entry in every index: a full one refuses the add before the
  // reservation is written.
  if (mode == SeekMode::Add && !IndexesHaveRoom(indexes_, inst_.caps)) {
    std::int64_t found = slot;
    if (SeekCustomerSlot(customers_, inst_.caps, key.first, key.last, key.phone, found,
                         SeekMode::Other, follow_, released_) == SeekResult::RecordFound) {
      slot = found;
      return SeekResult::RecordFound;
    }
    return SeekResult::FileFull;
  }
  const SeekResult result = SeekCustomerSlot(customers_, inst_.caps, key.first, key.last, key.phone,
                                             slot, mode, follow_, released_, next_free_);
  // A reservation (with the relocation that freed its slot) is worth nothing without the add
  // that follows it: it becomes durable with the add, or with whatever is committed next.
  op.Commit(mode == SeekMode::Add ? OperationScope::Durability::WithNext
                                  : OperationScope::Durability::Now);
  return result;
}

void CustomerStore::CancelReservation(std::int64_t slot) {
  StoreOperation op(inst_.dir, customers_, indexes_);
  CancelCustomerReservation(customers_, inst_.caps, slot);
  op.Commit();
}

void CustomerStore::WriteNew(std::int64_t slot, CustomerRecord record, double phone,
                             std::int64_t home) {
  record.SetStatus(CustomerRecord::kUsed);
  record.SetNextFlag(CustomerRecord::kFree);
  record.SetNextLink(0);
  record.SetPhone(phone);
  record.SetHomeSlot(static_cast<std::int16_t>(home));
  customers_.Put(slot, record);
  AddIndexEntries(indexes_, inst_.caps, record, slot);
}

CustomerStore::Outcome CustomerStore::Add(std::int64_t slot, const CustomerKey& key,
                                          const CustomerRecord& data) {
  CustomerRecord edited = Read(slot);
  CopyCustomerData(data, edited);
  if (!IndexesHaveRoom(indexes_, inst_.caps)) {
    CancelReservation(slot);
    return Outcome::FileFull;
  }
  if (NameChanged(key, edited)) return StoreUnderOwnName(edited, slot, 0, edited);
  StoreOperation op(inst_.dir, customers_, indexes_);
  // Several tills: the reservation was committed in an operation of its own, and another till
  // may have written its own add into the same free slot, or dropped the reservation, since.
  // The key is sought again from its home slot inside this operation: the slot it gives is the
  // reservation when that still stands (always so with one till), a new one behind whatever
  // another till stored otherwise.
  std::int64_t target = key.home;
  const SeekResult again = SeekCustomerSlot(customers_, inst_.caps, key.first, key.last, key.phone,
                                            target, SeekMode::Add, follow_, released_, next_free_);
  if (again != SeekResult::NoRecord) {
    op.Commit();  // a relocation the seek made stays made
    return again == SeekResult::RecordFound ? Outcome::NameAlreadyStored : Outcome::FileFull;
  }
  CustomerRecord fresh = Read(target);
  CopyCustomerData(data, fresh);
  WriteNew(target, fresh, key.phone, key.home);
  op.Commit();
  return Outcome::Done;
}

CustomerStore::Outcome CustomerStore::Change(std::int64_t slot, const CustomerKey& key,
                                             const CustomerRecord& before,
                                             const CustomerRecord& after) {
  if (NameChanged(key, after)) return Rename(slot, before, after);
  StoreOperation op(inst_.dir, customers_, indexes_);
  // The stored telephone number and home slot are those of the chain the record was found in;
  // they stay.
  customers_.Put(slot, after);
  ChangeIndexEntries(indexes_, inst_.caps, before, after, slot);
  op.Commit();
  return Outcome::Done;
}

CustomerStore::Outcome CustomerStore::Rename(std::int64_t slot, const CustomerRecord& before,
                                             const CustomerRecord& after) {
  return StoreUnderOwnName(after, 0, slot, before);
}

CustomerStore::Outcome CustomerStore::StoreUnderOwnName(const CustomerRecord& edited,
                                                        std::int64_t reserved,
                                                        std::int64_t old_slot,
                                                        const CustomerRecord& before) {
  StoreOperation op(inst_.dir, customers_, indexes_);
  auto [last, first] = StoredNameKey(edited);
  // A relocation by the seek below may move the customer itself.
  MoveObserver follow = [&](std::int64_t from, std::int64_t to) {
    follow_(from, to);
    if (from == old_slot) old_slot = to;
  };
  if (reserved > 0) CancelCustomerReservation(customers_, inst_.caps, reserved);

  const std::int64_t home = CustomerHomeSlot(inst_.caps, last);
  std::int64_t new_slot = home;
  const SeekResult result = SeekCustomerSlot(customers_, inst_.caps, first, last, 0, new_slot,
                                             SeekMode::Add, follow, released_, next_free_);
  if (result != SeekResult::NoRecord) {
    op.Commit();  // the reservation given back stays given back
    return result == SeekResult::RecordFound ? Outcome::NameAlreadyStored : Outcome::FileFull;
  }
  CustomerRecord moved = Read(new_slot);
  CopyCustomerData(edited, moved);
  if (old_slot > 0) {
    moved.SetStatus(CustomerRecord::kUsed);
    moved.SetNextFlag(CustomerRecord::kFree);
    moved.SetNextLink(0);
    moved.SetPhone(0);
    moved.SetHomeSlot(static_cast<std::int16_t>(home));
    customers_.Put(new_slot, moved);
    // The old slot's entries go before the release, which may move another record into it.
    RemoveIndexEntries(indexes_, inst_.caps, before, old_slot);
    AddIndexEntries(indexes_, inst_.caps, moved, new_slot);
    ReleaseCustomerSlot(customers_, inst_.caps, old_slot, SeekMode::Other, follow_, released_);
  } else {
    WriteNew(new_slot, moved, 0, home);
  }
  op.Commit();
  return Outcome::Done;
}

void CustomerStore::Delete(std::int64_t slot) {
  StoreOperation op(inst_.dir, customers_, indexes_);
  const CustomerRecord r = Read(slot);
  // The entries go first: the release may move the chain's next record into this slot, and
  // its entries follow it there.
  RemoveIndexEntries(indexes_, inst_.caps, r, slot);
  ReleaseCustomerSlot(customers_, inst_.caps, slot, SeekMode::Other, follow_, released_);
  op.Commit();
}

std::size_t CustomerStore::SortForListing(CustomerIndexKind kind) {
  OperationScope op(inst_.dir, {&indexes_[kind]});
  const std::size_t pass = SortIndex(indexes_[kind], kind);
  op.Commit();
  return pass;
}

}  // namespace shelfward
