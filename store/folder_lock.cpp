#include "store/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "values/errors.h"

namespace shelfward {
namespace {

// Locks `fd` without waiting. False when another program holds a lock in the way; DiskError for
// any other failure.
bool TryLock(int fd, FolderAccess access, const std::filesystem::path& what) {
  const int how = (access == FolderAccess::Write ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd, how) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    throw DiskError("cannot lock " + what.string() + ": " + std::strerror(errno));
  }
  return true;
}

}  // namespace

FolderInUse::FolderInUse(const std::filesystem::path& folder)
    : std::runtime_error("another SHELFWARD program is using the data folder " + folder.string() +
                         "; end it first, then start this one again") {}

FolderLock::FolderLock(const std::filesystem::path& folder, FolderAccess access) {
  // Close-on-exec: a command shell started from the program does not hold the lock after it.
  folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0)
    throw DiskError("cannot open the data folder " + folder.string() + ": " + std::strerror(errno));
  try {
    if (!TryLock(folder_fd_, access, folder)) throw FolderInUse(folder);
    const std::filesystem::path old = folder / std::string(kLockName);
    file_fd_ = ::open(old.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file_fd_ < 0 && errno != ENOENT)
      throw DiskError("cannot open the lock file " + old.string() + ": " + std::strerror(errno));
    if (file_fd_ >= 0 && !TryLock(file_fd_, access, old)) throw FolderInUse(folder);
  } catch (...) {
    Release();
    throw;
  }
}

FolderLock::FolderLock(const DataDir& dir) : FolderLock(dir.root()) { dir_ = dir; }

void FolderLock::Release() {
  if (file_fd_ >= 0) ::close(file_fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
  file_fd_ = folder_fd_ = -1;
}

FolderLock::~FolderLock() {
  if (dir_) {
    try {
      dir_->Checkpoint();
    } catch (...) {
      // The journal stays; the next program to start makes its operations again.
    }
  }
  Release();
}

}  // namespace shelfward
