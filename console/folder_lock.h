// One writer per data folder: every program holds an exclusive lock on the file SHELFWARD.LCK in
// its data folder for its whole run (flock, taken without waiting). A second program on the same
// folder is refused before it reads or changes anything. The lock file itself stays in the
// folder; the lock goes with the program (its end, a crash or a kill).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/files.h"

namespace shelfward {

inline constexpr std::string_view kLockName = "SHELFWARD.LCK";

// Another program holds the folder. what() names the folder.
class FolderInUse : public std::runtime_error {
 public:
  explicit FolderInUse(const std::filesystem::path& folder);
};

class FolderLock {
 public:
  // Takes the folder's lock. FolderInUse when another program holds it; DiskError when the lock
  // file can be neither made nor opened (on a read-only file system, where nothing can be
  // written, no lock is needed and none is taken).
  explicit FolderLock(const std::filesystem::path& folder);
  // The same for a program writing through `dir`: before the lock goes, the writes of the
  // operations it made are flushed and the journal removed (console/operation.h), so that the
  // next program finds the folder complete.
  explicit FolderLock(const DataDir& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
  std::optional<DataDir> dir_;
};

}  // namespace shelfward
