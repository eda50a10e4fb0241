#include "store/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "store/operation.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using Clock = std::chrono::steady_clock;

// The gate's bytes (store/folder_lock.h).
constexpr off_t kGateByte = 0;
constexpr off_t kAdmitsByte = 1;
constexpr off_t kUnfinishedByte = 2;

// How long a side sleeps between two tries at the gate.
constexpr std::chrono::milliseconds kPoll{2};

// Locks `fd` without waiting. False when another program holds a lock in the way; DiskError for
// any other failure.
bool TryLock(int fd, FolderAccess access, const std::filesystem::path& what) {
  const int how = (access == FolderAccess::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(fd, how) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    throw DiskError("cannot lock " + what.string() + ": " + std::strerror(errno));
  }
  return true;
}

struct flock ByteOf(short type, off_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return range;
}

// Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) the open file's lock of one byte without waiting.
// False when another holder's lock is in the way (or the lock cannot be had at all).
bool SetByte(int fd, short type, off_t byte) {
  struct flock range = ByteOf(type, byte);
  while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    if (errno == EINTR) continue;
    return false;
  }
  return true;
}

// Whether another open file holds a lock of the byte.
bool ByteHeld(int fd, off_t byte) {
  struct flock range = ByteOf(F_WRLCK, byte);
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return false;
  return range.l_type != F_UNLCK;
}

// Sets the lock, trying again until `deadline`.
bool SetByteBy(int fd, short type, off_t byte, Clock::time_point deadline) {
  for (;;) {
    if (SetByte(fd, type, byte)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

std::string Seconds(std::chrono::milliseconds wait) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  return std::to_string(s < 1 ? 1 : s) + (s == 1 ? " second" : " seconds");
}

// The gate's file of `folder`, opened without following a link; -1 when it cannot be.
int OpenGateFile(const std::filesystem::path& folder, int how) {
  const std::filesystem::path path = folder / std::string(kReaderGateName);
  return ::open(path.c_str(), how | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

FolderInUse::FolderInUse(const std::filesystem::path& folder)
    : std::runtime_error("another SHELFWARD program is using the data folder " + folder.string() +
                         "; end it first, then start this one again") {}

LockWaits& FolderLock::Waits() {
  static LockWaits waits;
  return waits;
}

// --- The writer's side of the gate --------------------------------------------------------------

class FolderLock::Gate : public ReaderGate {
 public:
  explicit Gate(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~Gate() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // At the writer's start: the gate closed on the file there now, once the readers beside an
  // earlier writer have finished. FolderInUse when they do not in time.
  void CloseAtStart() {
    fd_ = OpenGateFile(folder_, O_RDWR);
    if (fd_ < 0) return;  // no shop yet, or none this user may write: no reader comes in
    if (!SetByteBy(fd_, F_WRLCK, kGateByte, Clock::now() + Waits().writer))
      throw FolderInUse("setup is reading the data folder " + folder_.string() +
                        " (a check, an export or a backup) and did not finish within " +
                        Seconds(Waits().writer) + "; try again when it has");
    closed_ = true;
  }

  void AdmitReaders() noexcept override {
    if (admitted_) return;
    // The file as it is after the start-up (a change of capacities may have renamed it).
    const int fd = OpenGateFile(folder_, O_RDWR);
    if (fd < 0) return;
    if (!SetByte(fd, F_RDLCK, kAdmitsByte)) {
      ::close(fd);
      return;
    }
    if (fd_ >= 0) ::close(fd_);  // the gate opens
    fd_ = fd;
    closed_ = false;
    admitted_ = true;
  }

  void Close() override {
    if (!admitted_ || closed_) return;
    if (!SetByteBy(fd_, F_WRLCK, kGateByte, Clock::now() + Waits().writer))
      throw DiskError("setup is still reading the shop (a check, export or backup); try again");
    closed_ = true;
  }

  void Open() noexcept override {
    if (!admitted_ || !closed_) return;
    if (unfinished_) SetByte(fd_, F_UNLCK, kUnfinishedByte);
    unfinished_ = false;
    SetByte(fd_, F_UNLCK, kGateByte);
    closed_ = false;
  }

  void MarkUnfinished() noexcept override {
    if (!admitted_ || !closed_ || unfinished_) return;
    unfinished_ = SetByte(fd_, F_WRLCK, kUnfinishedByte);
  }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  bool admitted_ = false;
  bool closed_ = false;
  bool unfinished_ = false;
};

// --- Taking the folder ---------------------------------------------------------------------------

FolderLock::FolderLock(const std::filesystem::path& folder, FolderAccess access) {
  // Close-on-exec: a command shell started from the program does not hold the lock after it.
  folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0)
    throw DiskError("cannot open the data folder " + folder.string() + ": " + std::strerror(errno));
  try {
    if (access == FolderAccess::Read) {
      LockToRead(folder);
    } else {
      LockToWrite(folder, access);
    }
  } catch (...) {
    Release();
    throw;
  }
}

FolderLock::FolderLock(const DataDir& dir, FolderAccess access) : FolderLock(dir.root(), access) {
  dir_ = dir;
  if (access == FolderAccess::Write && gate_) dir_->Writes().gate = gate_.get();
  // No other program writes the folder while this one holds it: what it read may be kept.
  if (access != FolderAccess::Read) dir_->Writes().SetWriterLock(true);
}

void FolderLock::LockToWrite(const std::filesystem::path& folder, FolderAccess access) {
  if (!TryLock(folder_fd_, access, folder)) throw FolderInUse(folder);
  LockOldFile(folder, access);
  gate_ = std::make_unique<Gate>(folder);
  gate_->CloseAtStart();
}

void FolderLock::LockOldFile(const std::filesystem::path& folder, FolderAccess access) {
  const std::filesystem::path old = folder / std::string(kLockName);
  file_fd_ = ::open(old.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file_fd_ < 0 && errno != ENOENT)
    throw DiskError("cannot open the lock file " + old.string() + ": " + std::strerror(errno));
  if (file_fd_ >= 0 && !TryLock(file_fd_, access, old)) throw FolderInUse(folder);
}

void FolderLock::LockToRead(const std::filesystem::path& folder) {
  const Clock::time_point deadline = Clock::now() + Waits().reader;
  bool admits = false;  // a writer letting readers in was seen
  for (;;) {
    if (TryLock(folder_fd_, FolderAccess::Read, folder)) {
      // No writer: the folder is held shared for the whole run, writers kept out.
      LockOldFile(folder, FolderAccess::Read);
      return;
    }
    // A writer holds the folder: through the gate, if it lets readers in.
    const int fd = OpenGateFile(folder, O_RDONLY);
    if (fd >= 0 && ByteHeld(fd, kAdmitsByte)) {
      admits = true;
      if (ByteHeld(fd, kUnfinishedByte)) {
        ::close(fd);
        throw FolderInUse("the program at work on the data folder " + folder.string() +
                          " could not write the files of its last operation (its journal holds "
                          "it until that program ends), so they hold no consistent state now; "
                          "try again after it has ended");
      }
      // Held while the writer still lets readers in: a writer that ended (or crashed) in the
      // meantime drops both bytes at once.
      if (SetByte(fd, F_RDLCK, kGateByte) && ByteHeld(fd, kAdmitsByte)) {
        gate_fd_ = fd;
        beside_writer_ = true;
        return;
      }
    }
    if (fd >= 0) ::close(fd);
    if (Clock::now() >= deadline) {
      if (admits)
        throw FolderInUse("the program at work on the data folder " + folder.string() +
                          " did not pause between two operations within " +
                          Seconds(Waits().reader) + "; try again in a moment");
      throw FolderInUse("another SHELFWARD program is using the data folder " + folder.string() +
                        " and lets no reader in while it runs (setup changing the shop, or a "
                        "program of an earlier version); try again when it has ended");
    }
    std::this_thread::sleep_for(kPoll);
  }
}

void FolderLock::Release() {
  gate_.reset();
  if (gate_fd_ >= 0) ::close(gate_fd_);
  if (file_fd_ >= 0) ::close(file_fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
  gate_fd_ = file_fd_ = folder_fd_ = -1;
}

FolderLock::~FolderLock() {
  if (dir_) {
    try {
      dir_->Writes().FinalCheckpoint();
    } catch (...) {
      // The journal stays; the next program to start makes its operations again.
    }
    if (dir_->Writes().gate == gate_.get()) dir_->Writes().gate = nullptr;
    dir_->Writes().SetWriterLock(false);
  }
  Release();
}

}  // namespace shelfward
