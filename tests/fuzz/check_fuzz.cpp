// The integrity check over an installation with one file overwritten by any bytes: it reports
// or stops with DiskError, never crashes, hangs or writes a byte. The repair after it either
// mends or stops with a report, and the check after the repair still runs.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "forms/test_kit.h"
#include "setup/check.h"
#include "setup/installation.h"
#include "values/testing/temp_folder.h"
#include "values/errors.h"

namespace {

using shelfward::testing::CheckCapacities;

using Files = std::map<std::string, std::string>;

Files Snapshot(const shelfward::TempFolder& folder) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(folder.path()))
    if (e.is_regular_file())
      files[e.path().filename().string()] = folder.Read(e.path().filename().string());
  return files;
}

void Restore(const shelfward::TempFolder& folder, const Files& files) {
  for (const auto& [name, bytes] : Snapshot(folder))
    if (files.count(name) == 0) std::filesystem::remove(folder / name);
  for (const auto& [name, bytes] : files) folder.Write(name, bytes);
}

struct Template {
  Template() {
    shelfward::CreateInstallation(shelfward::DataDir(folder.path()), CheckCapacities(), "2026");
    files = Snapshot(folder);
  }
  shelfward::TempFolder folder{"check-fuzz"};
  Files files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Template t;
  if (size < 3) return 0;
  Restore(t.folder, t.files);
  // Byte 0 picks the file, bytes 1 and 2 the offset; the rest is written there.
  auto it = t.files.begin();
  std::advance(it, data[0] % t.files.size());
  std::string bytes = it->second;
  const std::size_t at = bytes.empty() ? 0 : (data[1] | data[2] << 8) % bytes.size();
  bytes.replace(at, std::min(size - 3, bytes.size() - at),
                std::string(reinterpret_cast<const char*>(data + 3), size - 3));
  t.folder.Write(it->first, bytes);

  const shelfward::DataDir dir(t.folder.path());
  const Files damaged = Snapshot(t.folder);
  try {
    shelfward::CheckInstallation(dir, CheckCapacities());
  } catch (const shelfward::DiskError&) {
  }
  if (Snapshot(t.folder) != damaged) std::abort();  // the check wrote
  try {
    shelfward::RepairInstallation(dir, CheckCapacities());
    shelfward::CheckInstallation(dir, CheckCapacities());
  } catch (const shelfward::DiskError&) {
  } catch (const shelfward::DamagedFile&) {
  }
  return 0;
}
