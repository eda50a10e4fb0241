// What a shop of the default size costs: creating an installation, adding index entries to a
// full customer index and sorting it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "console/script_backend.h"
#include "console/temp_folder.h"
#include "customers/customer_index.h"
#include "setup/installation.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

std::string RandomName(std::mt19937& rng, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>('A' + rng() % 26));
  return s;
}

CustomerRecord RandomCustomer(std::mt19937& rng) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetStatus(0);
  r.SetLastName(RandomName(rng, 8));
  r.SetFirstName(RandomName(rng, 6));
  r.SetCity(RandomName(rng, 10));
  r.SetState(RandomName(rng, 2));
  r.SetZipCode(std::to_string(10000 + rng() % 89999));
  r.SetPhone(2120000000.0 + rng() % 9999999);
  return r;
}

// A default installation (4000 stock slots, 3004 customer slots, 20000 purchase lots, 50000
// invoices...) written in full.
void BM_SetupDefaultInstallation(benchmark::State& state) {
  TempFolder folder("bench-setup");
  const fs::path root = folder.path() / "shop";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(root);
    state.ResumeTiming();
    CreateInstallation(DataDir(root), Capacities{}, "2026");
  }
}
BENCHMARK(BM_SetupDefaultInstallation)->Unit(benchmark::kMillisecond)->Iterations(3);

// 2000 customers in every index, then the name index sorted from scratch.
void BM_SortNameIndexOf2000(benchmark::State& state) {
  TempFolder folder("bench-sort");
  const fs::path root = folder.path();
  DataDir dir(root);
  Capacities caps;
  CreateInstallation(dir, caps, "2026");
  std::mt19937 rng(7);
  for (int slot = 1; slot <= 2000; ++slot) AddIndexEntries(dir, caps, RandomCustomer(rng), slot);
  fs::copy_file(root / "CUSTNAME.INX", root / "NAME.SAVED");
  ScriptBackend backend;
  Console con(backend);
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(root / "NAME.SAVED", root / "CUSTNAME.INX", fs::copy_options::overwrite_existing);
    RecordFile index = OpenCustomerIndex(dir, CustomerIndexKind::Name);
    state.ResumeTiming();
    SortIndex(con, index, CustomerIndexKind::Name);
  }
}
BENCHMARK(BM_SortNameIndexOf2000)->Unit(benchmark::kMillisecond);

// One more customer added to indexes that already hold 2000 (the walk to the first free entry).
void BM_AddIndexEntriesAt2000(benchmark::State& state) {
  TempFolder folder("bench-add");
  const fs::path root = folder.path();
  DataDir dir(root);
  Capacities caps;
  CreateInstallation(dir, caps, "2026");
  std::mt19937 rng(11);
  for (int slot = 1; slot <= 2000; ++slot) AddIndexEntries(dir, caps, RandomCustomer(rng), slot);
  CustomerRecord extra = RandomCustomer(rng);
  for (auto _ : state) {
    AddIndexEntries(dir, caps, extra, 2001);
    state.PauseTiming();
    RemoveIndexEntries(dir, caps, extra, 2001);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddIndexEntriesAt2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shelfward

BENCHMARK_MAIN();
