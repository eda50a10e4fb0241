// Making a folder a complete installation: every pre-formatted data file at its capacity with
// each record holding its empty image, the index files, the settings files, the current year's
// sales file and the four menu files. Only missing files are created; an existing file is never
// touched, so running it again over a working installation is safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/capacities.h"
#include "store/files.h"
#include "store/installation.h"
#include "store/operation.h"

namespace shelfward {

// Creates the folder (and the folders above it) when missing. DiskError when it cannot.
void MakeFolder(const DataDir& dir);

// Creates the folder when missing, then every missing file of the installation; returns the
// names of the files it created, in the order created (empty when nothing was missing).
// `created` is told each name as soon as that file is in place. `year` is the four-digit current
// year: SALES.INI names it and its year sales file is created. DiskError on any failure (no
// permission, disk full); the files already created stay, complete.
std::vector<std::string> CreateInstallation(
    const DataDir& dir, const Capacities& caps, std::string_view year,
    const std::function<void(const std::string&)>& created = {});

}  // namespace shelfward
