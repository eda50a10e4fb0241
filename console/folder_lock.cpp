#include "console/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/errors.h"

namespace shelfward {

FolderInUse::FolderInUse(const std::filesystem::path& folder)
    : std::runtime_error("another SHELFWARD program is using the data folder " + folder.string() +
                         "; end it first, then start this one again") {}

FolderLock::FolderLock(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / std::string(kLockName);
  // Close-on-exec: a command shell started from the program does not hold the lock after it.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
    const int why = errno;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // On a read-only file system no program can write: there is nothing to guard.
    if (fd_ < 0 && why == EROFS) return;
    if (fd_ < 0) errno = why;
  }
  if (fd_ < 0)
    throw DiskError("cannot make the lock file " + path.string() + ": " + std::strerror(errno));
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd_);
    fd_ = -1;
    if (saved == EWOULDBLOCK) throw FolderInUse(folder);
    throw DiskError("cannot lock " + path.string() + ": " + std::strerror(saved));
  }
}

FolderLock::FolderLock(const DataDir& dir) : FolderLock(dir.root()) { dir_ = dir; }

FolderLock::~FolderLock() {
  if (dir_) {
    try {
      dir_->Checkpoint();
    } catch (...) {
      // The journal stays; the next program to start makes its operations again.
    }
  }
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace shelfward
