#include "store/installation.h"

#include <map>
#include <optional>
#include <string>

namespace shelfward {

JournalBounds InstallationJournalBounds(const Capacities& caps) {
  std::map<std::string, std::uint64_t, std::less<>> most;
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    most[std::string(file.name)] =
        std::uint64_t{file.record_length} * static_cast<std::uint64_t>(file.records(caps));
  for (std::string_view name : kInstalledTextFiles) most[std::string(name)] = kMostTextBytes;
  return [most = std::move(most)](std::string_view name) -> std::optional<std::uint64_t> {
    if (auto it = most.find(name); it != most.end()) return it->second;
    if (name.size() > 5 && name.size() <= 12 && name.front() == 'Y' && name.ends_with(".DAT"))
      return std::uint64_t{kInstalledYearRecordLength} * kInstalledYearRecords;
    return std::nullopt;
  };
}

}  // namespace shelfward
