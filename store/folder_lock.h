// One writer per data folder, or any number of readers: every program locks the data folder
// itself (flock on the folder, taken without waiting) for its whole run, a program that writes
// exclusively, a reader (setup's check, export and backup) shared. A writer is refused while
// anyone holds the folder and a reader while a writer does, before either reads or changes
// anything. The lock puts no file into the folder (a folder that is no shop is left as it was,
// and a folder the user may only read can be locked all the same); it goes with the program
// (its end, a crash or a kill).
//
// Earlier versions locked the file SHELFWARD.LCK in the folder instead. Where that file is
// there it is locked too, in the same way, so that a program of an earlier version still
// running and one of this version keep each other out; it is never created.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/files.h"

namespace shelfward {

inline constexpr std::string_view kLockName = "SHELFWARD.LCK";

// Another program holds the folder. what() names the folder.
class FolderInUse : public std::runtime_error {
 public:
  explicit FolderInUse(const std::filesystem::path& folder);
};

enum class FolderAccess {
  Write,  // exclusive: no other program on the folder
  Read,   // shared with other readers: no writer on the folder
};

class FolderLock {
 public:
  // Takes the folder's lock. FolderInUse when another program holds it as above; DiskError when
  // the folder cannot be opened or locked (the message says why).
  explicit FolderLock(const std::filesystem::path& folder,
                      FolderAccess access = FolderAccess::Write);
  // The same for a program writing through `dir`: before the lock goes, the writes of the
  // operations it made are flushed and the journal removed (store/operation.h), so that the
  // next program finds the folder complete.
  explicit FolderLock(const DataDir& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  void Release();

  int folder_fd_ = -1;
  int file_fd_ = -1;  // an earlier version's lock file, when it is there
  std::optional<DataDir> dir_;
};

}  // namespace shelfward
