// setup's modes for a shop kept in a PostgreSQL database: making a till folder of it (a new shop
// on an empty database) and copying a folder shop into a new database shop.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "setup/command_line.h"
#include "store/files.h"

namespace shelfward {

// setup --database CONNINFO DIR.
int InstallDatabase(const SetupCommand& command, std::ostream& out, std::ostream& err);
// setup --to-database CONNINFO DIR.
int MoveToDatabase(const SetupCommand& command, std::ostream& out, std::ostream& err);

// The files of a shop a backup keeps, in name order: a database shop's every file, or a folder
// shop's every plain file but the lock file and the leftovers of an interrupted replacement
// (*.new), anything else (the printer file made a device link or a pipe, a folder) named in
// `left_out`.
std::vector<std::string> ShopFilesToKeep(const DataDir& dir, std::vector<std::string>& left_out);

}  // namespace shelfward
