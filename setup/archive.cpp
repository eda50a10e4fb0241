/*
 * Writes plain files into one gzip-compressed tar archive, and checks, lists and unpacks such
 * archives. ArchiveWriter expects a fixed order: construct, add members, then Finish once; it
 * holds a descriptor and a libarchive writer, and clearing both in Finish tells the destructor
 * that nothing is left to undo. ListArchive and Unpack share Walk, which checks the container,
 * vets each member's header and passes its data to a callback. Failing system calls surface as
 * DiskError, unfit contents as DamagedFile.
 */
#include "setup/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "values/errors.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kTarBlock = 512;

// Reads errno, so it must be called straight after the failing system call, before another call
// can change it.
[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
  throw DiskError(what + " " + path.string() + ": " + std::strerror(errno));
}

[[noreturn]] void Unfit(const fs::path& archive, const std::string& why) {
  throw DamagedFile("the archive " + archive.string() +
                    " is not a backup of a data folder: " + why);
}

// Applied both when adding and when reading members, so a name joined to a folder stays directly
// inside it: "STOCK.DAT" passes, while "", "..", "x/A.DAT" and "/tmp/A.DAT" do not.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void WriteFull(int fd, const void* data, std::size_t size, const fs::path& path) {
  std::size_t done = 0;
  while (done < size) {
    // write() may take only part of the data, so each round goes on from the first byte not yet
    // written.
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot write", path);
    done += static_cast<std::size_t>(n);
  }
}

// Up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset,
                   const fs::path& path) {
  std::size_t done = 0;
  while (done < size) {
    // pread() leaves the descriptor's own position alone. Walk relies on this: after the checks
    // libarchive still starts reading at byte 0.
    const ssize_t n = ::pread(fd, static_cast<char*>(data) + done, size - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read", path);
    // The end of the file is no error here; callers compare the returned count with what they
    // asked for.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Owns one descriptor and closes it on every way out, exceptions included. Opening does not throw:
// the caller tests get() for a negative value while errno still tells the reason. Copying is
// barred because two owners would close the same number twice.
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

std::uint64_t SizeOf(int fd, const fs::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("cannot read", path);
  if (!S_ISREG(st.st_mode)) throw DiskError(path.string() + " is not a plain file");
  return static_cast<std::uint64_t>(st.st_size);
}

// The archive reader does not compare a gzip stream with its check (CRC-32 and length), so that
// is done here, over the whole file, before the archive is read: a changed byte anywhere makes
// it unfit.
void CheckGzipStream(int fd, const fs::path& archive) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw DiskError("cannot start gzip decompression");
  std::array<unsigned char, kChunk> in, out;
  std::uint64_t offset = 0;
  int status = Z_OK;
  for (;;) {
    if (z.avail_in == 0) {
      z.avail_in = static_cast<uInt>(ReadAt(fd, in.data(), in.size(), offset, archive));
      z.next_in = in.data();
      // Counts bytes fetched from the file, not bytes inflated, so it is always the place of the
      // next refill.
      offset += z.avail_in;
      // The file ended while inflate still wanted input. The status is then not Z_STREAM_END,
      // which is reported as cut short after the loop.
      if (z.avail_in == 0) break;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      // Another gzip member may follow (gzip(1) reads such files whole).
      if (z.avail_in == 0 && ReadAt(fd, in.data(), 1, offset, archive) == 0) break;
      // Bytes remain after this member, so they must form another one. With the status back at
      // Z_OK, a file ending inside that next member counts as cut short. The one byte probed above
      // is not consumed: it is read again with the next chunk.
      inflateReset(&z);
      status = Z_OK;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      const std::string why = z.msg != nullptr ? z.msg : "damaged";
      inflateEnd(&z);
      Unfit(archive, "its compressed data is damaged (" + why + ")");
    }
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) Unfit(archive, "it is cut short");
}

// A plain tar archive ends in two blocks of zeros; without them it may have been cut between two
// members, which the archive reader takes for a whole archive.
void CheckTarEnd(int fd, const fs::path& archive) {
  const std::uint64_t size = SizeOf(fd, archive);
  std::array<char, 2 * kTarBlock> end{};
  // The size is tested first, as the subtraction would wrap around for a file under 1024 bytes. A
  // member of 600 bytes makes 512 + 1024 + 1024 = 2560 bytes, so bytes 1536 to 2559 must be zero;
  // cut to 1536 bytes, the last 1024 are the member's data and the test fails.
  if (size < end.size() || size % kTarBlock != 0 ||
      ReadAt(fd, end.data(), end.size(), size - end.size(), archive) != end.size() ||
      std::any_of(end.begin(), end.end(), [](char c) { return c != '\0'; }))
    Unfit(archive, "it is cut short (its end is missing)");
}

struct ReaderDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

std::string ReaderError(struct archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown damage";
}

// Walks an archive's members: `member` is told each one and reads its data (or not) from the
// reader; whatever it leaves is read through here, so that damage anywhere is found.
template <class OnMember>
std::vector<ArchiveMember> Walk(const fs::path& archive, OnMember member) {
  Fd in(archive, O_RDONLY | O_CLOEXEC);
  if (in.get() < 0) Fail("cannot open", archive);
  // Called only for its check that this is a regular file; the size is not needed here.
  SizeOf(in.get(), archive);
  unsigned char magic[2] = {0, 0};
  const bool gzip =
      ReadAt(in.get(), magic, 2, 0, archive) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
  if (gzip) CheckGzipStream(in.get(), archive);

  // Declared after the descriptor, so it is destroyed first and the reader never outlives the file
  // it reads from.
  std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
  struct archive* a = reader.get();
  if (a == nullptr) throw DiskError("cannot start reading " + archive.string());
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_fd(a, in.get(), kChunk) != ARCHIVE_OK)
    Unfit(archive, "it is no tar archive, plain or gzip-compressed (" + ReaderError(a) + ")");

  std::vector<ArchiveMember> members;
  std::set<std::string> names;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int got = archive_read_next_header(a, &entry);
    if (got == ARCHIVE_EOF) break;
    // Warnings from libarchive count as damage too, since only ARCHIVE_OK passes. A fault at the
    // very first header means this is no tar archive; a later one means a tar archive that went
    // bad.
    if (got != ARCHIVE_OK) {
      if (members.empty())
        Unfit(archive, "it is no tar archive, plain or gzip-compressed (" + ReaderError(a) + ")");
      Unfit(archive, "it is damaged or cut short (" + ReaderError(a) + ")");
    }
    const char* path = archive_entry_pathname(entry);
    ArchiveMember m;
    m.name = path != nullptr ? path : "";
    if (!PlainName(m.name))
      Unfit(archive, "the member \"" + m.name + "\" is not a plain file name");
    // The type alone does not settle it: a tar hard link can be reported as a regular file, so the
    // link fields are tested as well.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr)
      Unfit(archive, "the member \"" + m.name + "\" is not a plain file");
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)
      Unfit(archive, "the header of \"" + m.name + "\" is damaged");
    if (!names.insert(m.name).second) Unfit(archive, "it holds \"" + m.name + "\" twice");
    m.size = static_cast<std::uint64_t>(archive_entry_size(entry));
    // Keeps only the permission bits: 04755 becomes 0755, so no set-user-ID bit is carried over.
    m.mode = static_cast<unsigned>(archive_entry_perm(entry) & 0777);
    m.mtime = static_cast<std::int64_t>(archive_entry_mtime(entry));
    // Returns 0 at the end of the current member and throws on damage, so callbacks need no error
    // handling of their own.
    auto read = [&](void* data, std::size_t size) {
      const la_ssize_t n = archive_read_data(a, data, size);
      if (n < 0) Unfit(archive, "it is damaged or cut short (" + ReaderError(a) + ")");
      return static_cast<std::size_t>(n);
    };
    member(m, read);
    std::array<char, kChunk> rest;
    while (read(rest.data(), rest.size()) > 0) {
    }
    members.push_back(m);
  }
  // Needed for plain archives only; in a compressed one the gzip check has already caught a cut.
  if (!gzip) CheckTarEnd(in.get(), archive);
  return members;
}

}  // namespace

ArchiveWriter::ArchiveWriter(fs::path path)
    : path_(std::move(path)), temp_(path_.string() + ".part") {
  // A leftover ".part" file of the same name is emptied and reused. It lies in the same folder as
  // the final name, which link() in Finish needs, as it cannot cross file systems.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail("cannot create", temp_);
  writer_ = archive_write_new();
  if (writer_ == nullptr) throw DiskError("cannot start the archive " + temp_.string());
  if (archive_write_add_filter_gzip(writer_) != ARCHIVE_OK ||
      archive_write_set_format_ustar(writer_) != ARCHIVE_OK ||
      archive_write_open_fd(writer_, fd_) != ARCHIVE_OK)
    Failed("cannot start the archive");
}

ArchiveWriter::~ArchiveWriter() {
  // Freed before the descriptor is closed, because freeing an open writer may still write out what
  // it has buffered.
  if (writer_ != nullptr) archive_write_free(writer_);
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

// Takes its text from writer_, so it can be used only until Finish frees the writer; later steps
// report errno through Fail.
void ArchiveWriter::Failed(const std::string& what) {
  const char* text = archive_error_string(writer_);
  throw DiskError(what + " " + temp_.string() + ": " + (text != nullptr ? text : "write error"));
}

void ArchiveWriter::Add(const fs::path& file, const std::string& name) {
  if (!PlainName(name)) throw DiskError("cannot keep the file name \"" + name + "\" in an archive");
  Fd in(file, O_RDONLY | O_CLOEXEC);
  if (in.get() < 0) Fail("cannot read", file);
  struct stat st {};
  // Asks the open descriptor rather than the path, so size, mode and time belong to the very file
  // being read.
  if (::fstat(in.get(), &st) != 0) Fail("cannot read", file);
  if (!S_ISREG(st.st_mode)) throw DiskError(file.string() + " is not a plain file");

  std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(archive_entry_new(),
                                                                               archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), st.st_mode & 0777);
  archive_entry_set_size(entry.get(), st.st_size);
  // Times before 1970 are stored as 0, since a ustar header has no room for a negative time.
  archive_entry_set_mtime(entry.get(), std::max<time_t>(st.st_mtime, 0), 0);
  archive_entry_set_uname(entry.get(), "shop");
  archive_entry_set_gname(entry.get(), "shop");
  if (archive_write_header(writer_, entry.get()) != ARCHIVE_OK)
    Failed("cannot add " + name + " to");

  // Exactly the size the header promised.
  std::array<char, kChunk> buffer;
  std::uint64_t done = 0;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The header is already written, so its size is binding: bytes appended meanwhile are left out,
  // and a file that shrank is an error. For 150000 bytes the rounds take 65536, 65536 and 18928.
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kChunk));
    const std::size_t got = ReadAt(in.get(), buffer.data(), want, done, file);
    if (got < want) throw DiskError(file.string() + " grew shorter while it was archived");
    if (archive_write_data(writer_, buffer.data(), got) != static_cast<la_ssize_t>(got))
      Failed("cannot write");
    done += got;
  }
  if (archive_write_finish_entry(writer_) != ARCHIVE_OK) Failed("cannot write");
}

void ArchiveWriter::AddBytes(const std::string& name, std::string_view bytes) {
  if (!PlainName(name)) throw DiskError("cannot keep the file name \"" + name + "\" in an archive");
  std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(archive_entry_new(),
                                                                               archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_mtime(entry.get(), ::time(nullptr), 0);
  archive_entry_set_uname(entry.get(), "shop");
  archive_entry_set_gname(entry.get(), "shop");
  if (archive_write_header(writer_, entry.get()) != ARCHIVE_OK)
    Failed("cannot add " + name + " to");
  // An empty member is just its header; no data call is made for it.
  if (!bytes.empty() && archive_write_data(writer_, bytes.data(), bytes.size()) !=
                            static_cast<la_ssize_t>(bytes.size()))
    Failed("cannot write");
  if (archive_write_finish_entry(writer_) != ARCHIVE_OK) Failed("cannot write");
}

void ArchiveWriter::Finish() {
  // Closing writes the end blocks and the gzip trailer, so it must come before the flush, and the
  // flush before the final name appears.
  if (archive_write_close(writer_) != ARCHIVE_OK) Failed("cannot write");
  archive_write_free(std::exchange(writer_, nullptr));
  if (::fsync(fd_) != 0) Fail("cannot flush", temp_);
  // fd_ is cleared before the result is known, so the destructor will neither close it again nor
  // remove the temporary file; from here on each path removes it itself.
  if (::close(std::exchange(fd_, -1)) != 0) {
    ::unlink(temp_.c_str());
    Fail("cannot write", temp_);
  }
  // link() refuses an existing name, so an older backup is never replaced.
  if (::link(temp_.c_str(), path_.c_str()) != 0) {
    // unlink() may change errno, and the message must give the reason link() failed.
    const int saved = errno;
    ::unlink(temp_.c_str());
    errno = saved;
    Fail("cannot name the archive", path_);
  }
  ::unlink(temp_.c_str());
  // Flushes the folder so that the new name itself survives a crash; a bare file name has an empty
  // parent, hence ".". A failure is ignored, as the archive is already complete under its name.
  Fd folder(path_.parent_path().empty() ? fs::path(".") : path_.parent_path(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.get() >= 0) ::fsync(folder.get());
}

std::vector<ArchiveMember> ListArchive(const fs::path& archive) {
  // The callback reads nothing, so Walk itself reads every member through and finds any damage.
  return Walk(archive, [](const ArchiveMember&, auto&) {});
}

std::vector<ArchiveMember> Unpack(const fs::path& archive, const fs::path& folder) {
  // This full pass comes first so that an unfit archive throws before any file is created. The
  // second pass repeats all checks, so a gzip archive is decompressed four times. If the second
  // pass fails, files already written stay in the folder.
  ListArchive(archive);
  return Walk(archive, [&](const ArchiveMember& m, auto& read) {
    const fs::path target = folder / m.name;
    // O_EXCL refuses an existing file or link instead of writing through it. A read-only mode such
    // as 0444 does not hinder the writes below, as it applies only to later opens.
    Fd out(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m.mode);
    if (out.get() < 0) Fail("cannot create", target);
    std::array<char, kChunk> buffer;
    for (std::size_t n; (n = read(buffer.data(), buffer.size())) > 0;)
      WriteFull(out.get(), buffer.data(), n, target);
    if (::fsync(out.get()) != 0) Fail("cannot flush", target);
    // Set after the last write, which would otherwise move the modification time again. The pair
    // is access time, then modification time, in whole seconds.
    const struct timespec times[2] = {{m.mtime, 0}, {m.mtime, 0}};
    ::futimens(out.get(), times);
  });
}

}  // namespace shelfward
