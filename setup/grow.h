// Enlarging an installation (`setup --grow`): every file of a kind that grows is made again at
// its new size beside the old one (NAME.new) and all of them are switched in together with the
// new CAPACITY.INI (store/installation.h, SwitchInNewFiles), so that a failure or a crash leaves
// the shop as it was or as grown, never between.
//
// Where no record moves (lots, locations, components, invoices, sales persons) free records, each
// at its file's empty image, are appended. Where the home slot depends on the capacity
// (customers, items) every record is placed again by the keyed scheme in a file of the new size,
// and every reference that names one of its slots follows: the six customer indexes are rebuilt
// and the invoices' customer slots changed; STOCK.INX is rebuilt and the lots', locations' and
// components' item slots changed. Chain links of the appended files stay as they are: their
// records keep their numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/capacities.h"
#include "store/files.h"

namespace shelfward {

// Told how far the grow is: the file being made, records done and records in all.
using GrowProgress =
    std::function<void(std::string_view file, std::int64_t done, std::int64_t total)>;

// Grows the installation in `dir` from `now` (its capacities) to `grown`. The caller holds the
// folder as its writer and has finished what a crash left (FinishCapacitySwitch, the journal).
// CapacityError, nothing changed: a kind would shrink, nothing grows, the check finds faults, the
// disk has no room for the new files. DiskError, nothing changed: a file cannot be written.
// Returns one line per file switched in.
std::vector<std::string> GrowInstallation(const DataDir& dir, const Capacities& now,
                                          const Capacities& grown,
                                          const GrowProgress& progress = {});

}  // namespace shelfward
