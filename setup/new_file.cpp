/*
 * Collects bytes in a buffer of 1 MiB, writes them to the temporary file whenever it is full, and
 * renames that file in Commit. The descriptor doubles as the state: while it is not negative, the
 * destructor still has a temporary file to close and remove. Write as often as needed, then call
 * Commit once, since it gives the descriptor up.
 */
#include "setup/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/errors.h"

namespace shelfward {
namespace {

// Bytes gathered before each write: large enough that a file of megabytes takes a few writes.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

NewFile::NewFile(const DataDir& dir, std::string name)
    : dir_(dir), name_(std::move(name)), temp_(dir.PathOf(name_ + ".new").string()) {
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0)
    throw DiskError("cannot create " + name_ + " in " + dir_.root().string() + ": " +
                    std::strerror(errno));
  buffer_.reserve(kChunk);
}

NewFile::~NewFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void NewFile::Fail(const std::string& what) {
  // Saved first, because close and unlink may overwrite errno.
  int err = errno;
  ::close(fd_);
  // Keeps the destructor, which runs as the exception unwinds, from closing the descriptor again.
  fd_ = -1;
  ::unlink(temp_.c_str());
  throw DiskError("cannot " + what + " " + name_ + " in " + dir_.root().string() + ": " +
                  std::strerror(err));
}

void NewFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    // A write may take fewer bytes than offered; the loop continues after them.
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void NewFile::Write(ConstBytes bytes) {
  while (!bytes.empty()) {
    // With 1,048,000 bytes buffered, a 1,000-byte record gives 576, triggers a flush, and leaves
    // 424 for the next round.
    std::size_t take = std::min(bytes.size(), kChunk - buffer_.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (buffer_.size() == kChunk) Flush();
  }
}

void NewFile::WriteRepeated(ConstBytes record, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) Write(record);
}

bool NewFile::Commit() {
  Flush();
  // Must precede the rename, or a crash could leave the final name on incomplete data.
  if (::fsync(fd_) != 0) Fail("flush");
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp_.c_str());
    errno = err;
    throw DiskError("cannot write " + name_ + " in " + dir_.root().string() + ": " +
                    std::strerror(err));
  }
  const std::string target = dir_.PathOf(name_).string();
  int rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system that cannot refuse to replace: look first, then rename.
    if (dir_.Exists(name_)) {
      // Sends this case down the same path as a refused rename: Commit returns false.
      errno = EEXIST;
    } else {
      rc = ::rename(temp_.c_str(), target.c_str());
    }
  }
  if (rc != 0) {
    int err = errno;
    ::unlink(temp_.c_str());
    if (err == EEXIST) return false;
    throw DiskError("cannot create " + name_ + " in " + dir_.root().string() + ": " +
                    std::strerror(err));
  }
  // The new name lives in the directory, which needs its own fsync.
  int dfd =
      ::open(dir_.root().empty() ? "." : dir_.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace shelfward
