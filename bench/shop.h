// Benchmark shops: a default-size installation in a temporary folder, filled with random
// customers through the program's own operations, and a snapshot that puts its files back as
// they were between the iterations of a measurement.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "customers/customer_record.h"
#include "customers/customer_store.h"
#include "store/files.h"
#include "values/testing/temp_folder.h"

namespace shelfward::bench {

std::string RandomLetters(std::mt19937& rng, int length);

// A customer with random values; `phone` 0 makes it a customer kept by name.
CustomerRecord RandomCustomer(std::mt19937& rng, double phone);

// A ten-digit telephone number that no customer of the shop has.
double RandomPhone(std::mt19937& rng);

// Adds a customer as customer entry does: the slot sought in mode Add, the record written at it,
// the index entries added. Returns the slot, or nothing when the key is stored already or the
// file is full.
std::optional<std::int64_t> EnterCustomer(
    RecordFile& customers, const Installation& inst, const CustomerRecord& record,
    const std::function<void(std::int64_t, std::int64_t)>& moved);

struct StoredCustomer {
  CustomerRecord record;
  std::int64_t slot;
};

class Shop {
 public:
  // A default installation (CreateInstallation with the shop's capacities).
  explicit Shop(std::string_view name = "bench-shop");
  // An installation with the capacities given.
  Shop(std::string_view name, const Capacities& caps);

  // EnterCustomer on the shop; the customers it knows follow every record move.
  bool AddCustomer(const CustomerRecord& record);
  // Adds `by_phone` customers with random telephone numbers and `by_name` without.
  void AddRandomCustomers(std::mt19937& rng, int by_phone, int by_name);

  const Installation& inst() const { return inst_; }
  const TempFolder& folder() const { return folder_; }
  const std::vector<StoredCustomer>& customers() const { return customers_; }

 private:
  TempFolder folder_;
  Installation inst_;
  std::vector<StoredCustomer> customers_;
};

// The bytes of some files of a folder, written back in place (and flushed) on Restore.
class Snapshot {
 public:
  Snapshot(const DataDir& dir, std::vector<std::string> names);
  // Writes back (and flushes) the files whose bytes differ from the saved ones.
  void Restore() const;
  const std::string& Bytes(const std::string& name) const { return saved_.at(name); }

 private:
  const DataDir& dir_;
  std::map<std::string, std::string> saved_;
};

// Every file of a folder (the journal and the lock file left out).
std::vector<std::string> AllFileNames(const DataDir& dir);

// The customer files: CUSTOMER.DAT and the six indexes.
std::vector<std::string> CustomerFileNames();

// A file's bytes.
std::string FileBytes(const DataDir& dir, std::string_view name);

// Lookups of the keys in turn through a store of the shop (nothing is written), each expected to
// give `expected`; a wrong answer stops the row with an error. The time is the mean over the
// keys, so a few long walks count in full.
void TimeCustomerLookups(benchmark::State& state, const Installation& inst,
                         const std::vector<CustomerKey>& keys, SeekResult expected);

}  // namespace shelfward::bench
