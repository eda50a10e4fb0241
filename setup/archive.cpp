/*
 * Writes and reads tar archives that hold plain files under bare names. The writer appends a
 * header block and padded data per file to a temporary file, and its last step ends, flushes and
 * links that file to the real name; its descriptor is -1 once that step has closed it. Reading
 * goes through one loop that checks each header, then lets a callback consume that member's data.
 * Listing uses a callback that drops the data; unpacking lists the whole archive first, then walks
 * it again to create the files.
 */
#include "setup/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include "console/errors.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;
using Block = std::array<char, kBlock>;

// ustar header fields: offset and width.
struct Field {
  std::size_t offset, width;
};
// The writer leaves the prefix zero, and the reader refuses a member that uses it. Owner, magic
// and version fields are written but not read back.
constexpr Field kName{0, 100}, kMode{100, 8}, kUid{108, 8}, kGid{116, 8}, kSize{124, 12},
    kMtime{136, 12}, kChecksum{148, 8}, kType{156, 1}, kMagic{257, 6}, kVersion{263, 2},
    kUname{265, 32}, kGname{297, 32}, kPrefix{345, 155};

// Takes its reason from errno, so it must come before another call can change that.
[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
  throw DiskError(what + " " + path.string() + ": " + std::strerror(errno));
}

[[noreturn]] void Unfit(const fs::path& archive, const std::string& why) {
  throw DamagedFile("the archive " + archive.string() +
                    " is not a backup of a data folder: " + why);
}

// Fills from the last digit back: 600 in the 12-byte size field becomes 00000001130 and a NUL.
// Digits that do not fit are dropped silently, which is why Add bounds the size.
void PutOctal(Block& b, Field f, std::uint64_t value) {
  // width - 1 octal digits, leading zeros, then a NUL, as tar(1) writes them.
  for (std::size_t i = f.width - 1; i-- > 0; value >>= 3)
    b[f.offset + i] = static_cast<char>('0' + (value & 7));
  b[f.offset + f.width - 1] = '\0';
}

// Adds no NUL, so the block must start zeroed.
void PutText(Block& b, Field f, std::string_view text) {
  std::memcpy(b.data() + f.offset, text.data(), std::min(text.size(), f.width));
}

std::string GetText(const Block& b, Field f) {
  const char* begin = b.data() + f.offset;
  return std::string(begin, strnlen(begin, f.width));
}

// An octal field; nothing when it holds anything else (a base-256 size included).
bool GetOctal(const Block& b, Field f, std::uint64_t& value) {
  value = 0;
  std::size_t i = 0;
  while (i < f.width && b[f.offset + i] == ' ') ++i;
  bool digits = false;
  for (; i < f.width; ++i) {
    const char c = b[f.offset + i];
    if (c == '\0' || c == ' ') break;
    if (c < '0' || c > '7') return false;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  // A field of blanks or NULs alone counts as a failure, not as 0.
  return digits;
}

// The sum of the header's bytes with the check sum field taken as blanks.
std::uint64_t Checksum(const Block& b) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const bool in_field = i >= kChecksum.offset && i < kChecksum.offset + kChecksum.width;
    // Through unsigned char, or a byte above 127 would count as negative where char is signed.
    sum += in_field ? ' ' : static_cast<unsigned char>(b[i]);
  }
  return sum;
}

// Keeps a joined path directly inside its folder: a slash could lead elsewhere, and an absolute
// name would replace the folder altogether.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Reads exactly `size` bytes; false at a clean end of file before the first byte.
bool ReadFull(int fd, void* data, std::size_t size, const fs::path& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read", path);
    if (n == 0) {
      if (done == 0) return false;
      Unfit(path, "it is cut short");
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void WriteFull(int fd, const void* data, std::size_t size, const fs::path& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot write", path);
    done += static_cast<std::size_t>(n);
  }
}

// Closes the descriptor also when Fail or Unfit throws. A failed open leaves -1, to be tested at
// once while errno holds the reason.
class Fd {
 public:
  Fd(const fs::path& path, int flags, mode_t mode = 0) : fd_(::open(path.c_str(), flags, mode)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Walks an archive's members: `member` is told each header and reads (or skips) its data
// through the file descriptor, which stands at the member's first data byte.
template <class OnMember>
std::vector<TarMember> Walk(const fs::path& archive, OnMember member) {
  Fd in(archive, O_RDONLY | O_CLOEXEC);
  if (in.get() < 0) Fail("cannot open", archive);
  std::vector<TarMember> members;
  std::set<std::string> names;
  Block b;
  for (;;) {
    if (!ReadFull(in.get(), b.data(), kBlock, archive)) Unfit(archive, "its end is missing");
    // Tested before the check sum, which a zero block would fail for want of digits. The first
    // zero block ends the walk.
    if (std::all_of(b.begin(), b.end(), [](char c) { return c == '\0'; })) break;
    std::uint64_t sum = 0;
    if (!GetOctal(b, kChecksum, sum) || sum != Checksum(b))
      Unfit(archive, "a header's check sum does not match");
    TarMember m;
    std::uint64_t mode = 0, mtime = 0;
    m.name = GetText(b, kName);
    const std::string prefix = GetText(b, kPrefix);
    const char type = b[kType.offset];
    if (!prefix.empty() || !PlainName(m.name))
      Unfit(archive, "the member \"" + prefix + m.name + "\" is not a plain file name");
    if (type != '0' && type != '\0')
      Unfit(archive, "the member \"" + m.name + "\" is not a plain file");
    if (!GetOctal(b, kSize, m.size) || !GetOctal(b, kMode, mode) || !GetOctal(b, kMtime, mtime))
      Unfit(archive, "the header of \"" + m.name + "\" is damaged");
    if (!names.insert(m.name).second) Unfit(archive, "it holds \"" + m.name + "\" twice");
    m.mode = static_cast<unsigned>(mode & 0777);
    m.mtime = static_cast<std::int64_t>(mtime);
    // The callback must leave the descriptor just past the padding, or the next round would take
    // data for a header.
    member(m, in.get());
    members.push_back(m);
  }
  return members;
}

// Copies `size` bytes and the padding after them from the archive to `out` (-1: drops them).
void CopyData(int in, int out, std::uint64_t size, const fs::path& archive,
              const fs::path& target) {
  std::array<char, 64 * 1024> buffer;
  // Rounds up to whole blocks: 600 gives 1024, of which the last 424 bytes are read but not
  // written. A size of 0 reads nothing.
  const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
  for (std::uint64_t left = padded; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    // ReadFull throws by itself when the file ends inside a chunk; false means it ended just
    // before one.
    if (!ReadFull(in, buffer.data(), n, archive)) Unfit(archive, "it is cut short");
    const std::uint64_t done = padded - left;
    if (out >= 0 && done < size)
      WriteFull(out, buffer.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(n, size - done)), target);
    left -= n;
  }
}

}  // namespace

// temp_ is built from path_, not from the moved-from argument, and so relies on path_ being
// declared first.
TarWriter::TarWriter(fs::path path) : path_(std::move(path)), temp_(path_.string() + ".part") {
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail("cannot create", temp_);
}

// Finish sets fd_ to -1, so an open descriptor here means an archive given up, for instance after
// a throw from Add.
TarWriter::~TarWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void TarWriter::Write(const void* data, std::size_t size) { WriteFull(fd_, data, size, temp_); }

void TarWriter::Add(const fs::path& file, const std::string& name) {
  // At most 99 bytes, so that the name field keeps a closing NUL.
  if (!PlainName(name) || name.size() >= kName.width)
    throw DiskError("cannot keep the file name \"" + name + "\" in an archive");
  Fd in(file, O_RDONLY | O_CLOEXEC);
  if (in.get() < 0) Fail("cannot read", file);
  struct stat st {};
  // Asks the open descriptor, not the path, so that size, mode and time belong to the file whose
  // bytes are read below.
  if (::fstat(in.get(), &st) != 0) Fail("cannot read", file);
  if (!S_ISREG(st.st_mode)) throw DiskError(file.string() + " is not a plain file");
  // Eleven octal digits hold 33 bits.
  if (static_cast<std::uint64_t>(st.st_size) >= (std::uint64_t{1} << 33))
    throw DiskError(file.string() + " is too large for the archive (8 GB or more)");

  Block b{};
  PutText(b, kName, name);
  PutOctal(b, kMode, st.st_mode & 0777);
  PutOctal(b, kUid, 0);
  PutOctal(b, kGid, 0);
  PutOctal(b, kSize, static_cast<std::uint64_t>(st.st_size));
  // The octal field has no sign, so a time before 1970 becomes 0.
  PutOctal(b, kMtime, static_cast<std::uint64_t>(std::max<time_t>(st.st_mtime, 0)));
  b[kType.offset] = '0';
  PutText(b, kMagic, std::string_view("ustar", 6));
  PutText(b, kVersion, "00");
  PutText(b, kUname, "shop");
  PutText(b, kGname, "shop");
  // Comes last because it sums the other fields. Its own bytes need no blanks beforehand, as
  // Checksum counts them so.
  PutOctal(b, kChecksum, Checksum(b));
  Write(b.data(), kBlock);

  // Exactly the size the header promised, then the padding to a whole block.
  std::array<char, 64 * 1024> buffer;
  std::uint64_t left = static_cast<std::uint64_t>(st.st_size);
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!ReadFull(in.get(), buffer.data(), want, file))
      throw DiskError(file.string() + " grew shorter while it was archived");
    Write(buffer.data(), want);
    left -= want;
  }
  // 600 bytes leave a tail of 88 and get 424 zeros; a whole number of blocks gets none.
  const std::size_t tail = static_cast<std::size_t>(st.st_size) % kBlock;
  if (tail != 0) {
    const Block zeros{};
    Write(zeros.data(), kBlock - tail);
  }
}

void TarWriter::Finish() {
  const Block zeros{};
  Write(zeros.data(), kBlock);
  Write(zeros.data(), kBlock);
  if (::fsync(fd_) != 0) Fail("cannot flush", temp_);
  // fd_ becomes -1 before the result is known, so the destructor cannot close the same number
  // again.
  if (::close(std::exchange(fd_, -1)) != 0) {
    ::unlink(temp_.c_str());
    Fail("cannot write", temp_);
  }
  // link() refuses an existing name, so an older backup is never replaced.
  if (::link(temp_.c_str(), path_.c_str()) != 0) {
    // unlink() may change errno, and the error to report is that of link().
    const int saved = errno;
    ::unlink(temp_.c_str());
    errno = saved;
    Fail("cannot name the archive", path_);
  }
  ::unlink(temp_.c_str());
  // Flushes the folder entry too, so that the new name can outlast a crash. A bare file name has
  // no parent path and means the current folder.
  Fd folder(path_.parent_path().empty() ? fs::path(".") : path_.parent_path(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.get() >= 0) ::fsync(folder.get());
}

std::vector<TarMember> ListArchive(const fs::path& archive) {
  return Walk(archive, [&](const TarMember& m, int in) { CopyData(in, -1, m.size, archive, {}); });
}

std::vector<TarMember> Unpack(const fs::path& archive, const fs::path& folder) {
  // A full pass first, so that a fault in the last member is found before the first file is
  // created.
  ListArchive(archive);
  return Walk(archive, [&](const TarMember& m, int in) {
    const fs::path target = folder / m.name;
    // O_EXCL fails on an existing name instead of overwriting it. A read-only mode such as 0444
    // does not hinder writing through this descriptor.
    Fd out(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m.mode);
    if (out.get() < 0) Fail("cannot create", target);
    CopyData(in, out.get(), m.size, archive, target);
    if (::fsync(out.get()) != 0) Fail("cannot flush", target);
    // Set after the data, because writing moves the modification time.
    const struct timespec times[2] = {{m.mtime, 0}, {m.mtime, 0}};
    ::futimens(out.get(), times);
  });
}

}  // namespace shelfward
