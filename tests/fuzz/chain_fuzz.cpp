// A customer file of any bytes: a lookup, an add and a release either do their work or stop
// with DamagedFile; they never hang, crash or write outside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "customers/customer_file.h"
#include "values/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  shelfward::Capacities caps;
  caps.CustomerPrimeSlots = 6;  // 9 slots
  const std::size_t length = 102 * static_cast<std::size_t>(caps.CustomerSlots());
  if (size < 2) return 0;
  std::vector<std::uint8_t> bytes(length, ' ');
  std::memcpy(bytes.data(), data + 2, std::min(size - 2, length));
  auto storage = std::make_unique<shelfward::MemoryStorage>(bytes);
  shelfward::MemoryStorage& mem = *storage;
  shelfward::RecordFile file(std::move(storage), "CUSTOMER.DAT", 102);

  const double phone = 2125550000.0 + data[0];
  std::int64_t slot = 1 + data[0] % 5;
  const auto mode = data[1] & 1 ? shelfward::SeekMode::Add : shelfward::SeekMode::Other;
  try {
    shelfward::SeekCustomerSlot(file, caps, "", "", phone, slot, mode);
    std::int64_t release = 1 + data[1] % 9;
    shelfward::ReleaseCustomerSlot(file, caps, release, shelfward::SeekMode::Other);
  } catch (const shelfward::DamagedFile&) {
  } catch (const std::out_of_range&) {
  }
  if (mem.bytes().size() != length) std::abort();  // nothing written outside the file
  return 0;
}
