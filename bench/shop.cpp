#include "bench/shop.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "console/console.h"
#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "setup/installation.h"

namespace shelfward::bench {

std::string RandomLetters(std::mt19937& rng, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>('A' + rng() % 26));
  return s;
}

double RandomPhone(std::mt19937& rng) {
  // Area codes 200..999, then seven digits: ten digits, as the entry screen takes them.
  return (200 + rng() % 800) * 1e7 + static_cast<double>(rng() % 10000000);
}

CustomerRecord RandomCustomer(std::mt19937& rng, double phone) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetStatus(CustomerRecord::kUsed);
  r.SetLastName(RandomLetters(rng, 4 + static_cast<int>(rng() % 8)));
  r.SetFirstName(RandomLetters(rng, 3 + static_cast<int>(rng() % 6)) + " " + RandomLetters(rng, 1));
  r.SetStreet(std::to_string(1 + rng() % 999) + " " + RandomLetters(rng, 8) + " ST");
  r.SetCity(RandomLetters(rng, 5 + static_cast<int>(rng() % 8)));
  r.SetState(RandomLetters(rng, 2));
  // The sum runs from 10000 to 99998, so the text has five digits.
  r.SetZipCode(std::to_string(10000 + rng() % 89999));
  r.SetPhone(phone);
  return r;
}

Shop::Shop(std::string_view name) : Shop(name, Capacities{}) {}

Shop::Shop(std::string_view name, const Capacities& caps)
    : folder_(name), inst_{DataDir(folder_.path()), caps} {
  CreateInstallation(inst_.dir, inst_.caps, "2026");
}

std::optional<std::int64_t> EnterCustomer(
    RecordFile& customers, const Installation& inst, const CustomerRecord& record,
    const std::function<void(std::int64_t, std::int64_t)>& moved) {
  const bool by_phone = record.Phone() != 0;
  std::string last = record.LastName();
  const std::int64_t home =
      by_phone ? CustomerHomeSlot(inst.caps, record.Phone()) : CustomerHomeSlot(inst.caps, last);
  std::int64_t slot = home;
  const SeekResult result =
      SeekCustomerSlot(customers, inst.caps, by_phone ? "" : Trim(record.FirstName()),
                       by_phone ? "" : last, record.Phone(), slot, SeekMode::Add, moved);
  if (result != SeekResult::NoRecord) return std::nullopt;
  CustomerRecord stored = customers.Get<CustomerRecord>(slot);
  for (std::size_t i = CustomerRecord::kLastName; i < CustomerRecord::kLength; ++i)
    stored.bytes[i] = record.bytes[i];
  stored.SetStatus(CustomerRecord::kUsed);
  stored.SetNextFlag(CustomerRecord::kFree);
  stored.SetNextLink(0);
  stored.SetHomeSlot(static_cast<std::int16_t>(home));
  customers.Put(slot, stored);
  AddIndexEntries(inst.dir, inst.caps, stored, slot);
  return slot;
}

bool Shop::AddCustomer(const CustomerRecord& record) {
  RecordFile file = inst_.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  CustomerIndexes indexes(inst_.dir);
  const MoveObserver follow = [&](std::int64_t from, std::int64_t to) {
    MoveIndexEntries(indexes, inst_.caps, from, to);
    for (StoredCustomer& c : customers_)
      if (c.slot == from) c.slot = to;
  };
  const std::optional<std::int64_t> slot = EnterCustomer(file, inst_, record, follow);
  if (!slot) return false;
  customers_.push_back({file.Get<CustomerRecord>(*slot), *slot});
  return true;
}

// A refused record is replaced by a new random one and not counted, so the file must have room for
// both counts or the loops do not end.
void Shop::AddRandomCustomers(std::mt19937& rng, int by_phone, int by_name) {
  for (int added = 0; added < by_phone;)
    if (AddCustomer(RandomCustomer(rng, RandomPhone(rng)))) ++added;
  for (int added = 0; added < by_name;)
    if (AddCustomer(RandomCustomer(rng, 0))) ++added;
}

std::string FileBytes(const DataDir& dir, std::string_view name) {
  // In one read: the snapshots compare every file of a shop before each iteration.
  std::ifstream in(dir.PathOf(name), std::ios::binary);
  std::string bytes;
  if (in) bytes.resize(std::filesystem::file_size(dir.PathOf(name)));
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("cannot read " + std::string(name));
  return bytes;
}

// Keeps a reference to dir, which must outlive the snapshot.
Snapshot::Snapshot(const DataDir& dir, std::vector<std::string> names) : dir_(dir) {
  for (const std::string& name : names) saved_[name] = FileBytes(dir, name);
}

void Snapshot::Restore() const {
  for (const auto& [name, bytes] : saved_) {
    const std::string now = FileBytes(dir_, name);
    if (now == bytes) continue;
    FileStorage file(dir_.PathOf(name), false);
    file.WriteAt(0, ConstBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // Writing alone cannot shorten a file: with 100 bytes saved and 120 present, the last 20 would
    // remain.
    if (now.size() > bytes.size()) file.Truncate(bytes.size());
    // Flushed here, so that an operation's own flushes afterwards cost what they cost in a shop
    // and not the writing of the restored bytes.
    file.Sync();
  }
}

std::vector<std::string> AllFileNames(const DataDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "SHELFWARD.JNL" && name != "SHELFWARD.LCK")
      names.push_back(name);
  }
  return names;
}

std::vector<std::string> CustomerFileNames() {
  std::vector<std::string> names{std::string(kCustomerFileName)};
  for (const CustomerIndexInfo& info : kCustomerIndexes) names.emplace_back(info.file_name);
  return names;
}

void TimeCustomerLookups(benchmark::State& state, const Installation& inst,
                         const std::vector<CustomerKey>& keys, SeekResult expected) {
  ScriptBackend backend;
  Console con(backend);
  CustomerStore store(inst);
  std::size_t i = 0;
  for (auto _ : state) {
    const CustomerKey& k = keys[i++ % keys.size()];
    std::int64_t slot = k.home;
    if (store.Find(k, slot) != expected) {
      state.SkipWithError("a lookup gave the wrong answer");
      break;
    }
  }
}

}  // namespace shelfward::bench
