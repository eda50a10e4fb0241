/*
 * Reads and writes a shop's record and settings files. At the bottom a storage (a real file, a
 * memory buffer or one from the back end) moves bytes at offsets; RecordFile turns record numbers,
 * from 1, into offsets, checks their range and keeps the count. DataDir decides whether the back
 * end or the folder serves a name, and gives the record files it opens its one shared
 * FolderWrites. Through that object an open operation holds writes and reads take them into
 * account, while a folder's record written outside an operation first has the journalled
 * operations checkpointed.
 */
#include "store/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "store/new_file.h"
#include "store/operation.h"
#include "store/record_backend.h"
#include "values/errors.h"

namespace shelfward {
namespace {

// Takes the reason from errno, so it must be called before anything else can change errno; callers
// that close a descriptor first save errno and put it back.
[[noreturn]] void Fail(const std::string& what, const std::string& name) {
  throw DiskError(what + " " + name + ": " + std::strerror(errno));
}

}  // namespace

// A bool selects this constructor and an int the one with flags, so the flags built here must stay
// an int or the call would come back to itself.
FileStorage::FileStorage(const std::filesystem::path& path, bool create)
    : FileStorage(path, O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0)) {}

std::unique_ptr<FileStorage> FileStorage::ForReading(const std::filesystem::path& path) {
  return std::unique_ptr<FileStorage>(new FileStorage(path, O_RDONLY | O_CLOEXEC));
}

FileStorage::FileStorage(const std::filesystem::path& path, int flags)
    : name_(path.filename().string()) {
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) {
    // A missing file has an exception of its own, so that callers can tell it from a file that is
    // there but cannot be opened.
    if (errno == ENOENT) throw FileNotFound(name_);
    Fail("cannot open", name_);
  }
}

FileStorage::~FileStorage() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t FileStorage::Size() {
  // Only the size is asked for: a question that includes the file's times makes the next write
  // give it a fine-grained change time, and the inode written with it then rides on the next
  // flush of the journal (an inode table block shared with it), a write more on every commit.
  struct statx st {};
  // The empty path with AT_EMPTY_PATH asks about the open descriptor itself, so a rename of the
  // file does not matter. The mask is checked because statx can succeed without having filled in
  // the field asked for.
  if (::statx(fd_, "", AT_EMPTY_PATH, STATX_SIZE, &st) != 0 || (st.stx_mask & STATX_SIZE) == 0)
    Fail("cannot read the size of", name_);
  return static_cast<std::uint64_t>(st.stx_size);
}

// Fills the whole of `out` or throws. pread may return fewer bytes than asked, so the loop goes on
// from `done`, and a call cut short by a signal is made again.
void FileStorage::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", name_);
    }
    // Zero bytes means the end of the file. Without this throw the loop would never end, as `done`
    // would stay where it is.
    if (n == 0) throw DiskError("cannot read " + name_ + ": the file ends too early");
    done += static_cast<std::size_t>(n);
  }
}

// Repeats until all of `in` is written, since pwrite may take only a part. When it throws, the
// bytes before `done` are already in the file.
void FileStorage::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) {
  std::size_t done = 0;
  while (done < in.size()) {
    ssize_t n =
        ::pwrite(fd_, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", name_);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Writes the pieces one after another from `offset` with as few calls as it can. Each round lists
// again what is left, at most IOV_MAX pieces since the system takes no more in one call, and
// leaves out empty ones. It returns once nothing is left to list.
void FileStorage::WritePiecesAt(std::uint64_t offset,
                                std::span<const std::span<const std::uint8_t>> pieces) {
  std::vector<iovec> iov;
  std::size_t i = 0;     // the first piece not yet written whole
  std::size_t skip = 0;  // its bytes written already
  for (;;) {
    iov.clear();
    for (std::size_t k = i; k < pieces.size() && iov.size() < IOV_MAX; ++k) {
      const std::size_t from = k == i ? skip : 0;
      if (pieces[k].size() > from)
        iov.push_back(
            {const_cast<std::uint8_t*>(pieces[k].data() + from), pieces[k].size() - from});
    }
    if (iov.empty()) return;
    const ssize_t n =
        ::pwritev(fd_, iov.data(), static_cast<int>(iov.size()), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write", name_);
    offset += static_cast<std::uint64_t>(n);
    auto left = static_cast<std::size_t>(n);
    // Steps over the pieces this call finished. With pieces of 10 and 6 bytes and n = 12, the
    // first is done (left = 2), and the second stays current with skip = 2, so the next round
    // writes its last 4 bytes. An empty piece is stepped over too, since 0 >= 0.
    while (i < pieces.size() && left >= pieces[i].size() - skip) {
      left -= pieces[i].size() - skip;
      skip = 0;
      ++i;
    }
    // Adds to skip rather than setting it: one long piece may need several calls. Of 10 bytes,
    // calls that write 3 and then 4 leave skip at 7.
    skip += left;
  }
}

void FileStorage::Truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("cannot cut", name_);
}

void FileStorage::Sync() {
  if (::fsync(fd_) != 0) Fail("cannot flush", name_);
}

// Unlike Sync, this may leave out metadata not needed to read the data back, such as the file's
// times; a changed size is still flushed.
void FileStorage::SyncData() {
  if (::fdatasync(fd_) != 0) Fail("cannot flush", name_);
}

std::unique_ptr<Storage> RealFileSystem::Open(const std::filesystem::path& path, bool create) {
  return std::make_unique<FileStorage>(path, create);
}

void RealFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) Fail("cannot replace", to.filename().string());
}

// True when renamed, false when `to` already exists and both files are left as they were; any
// other failure throws.
bool RealFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system that cannot refuse to replace: look first, then rename.
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) {
      // rc is still -1 here, so this errno leads to the same answer, false, as a refusal by
      // renameat2 itself.
      errno = EEXIST;
    } else {
      rc = ::rename(from.c_str(), to.c_str());
    }
  }
  if (rc == 0) return true;
  if (errno == EEXIST) return false;
  Fail("cannot create", to.filename().string());
}

// Counts the blocks open to ordinary users, not those reserved for root, in units of f_frsize:
// 1000 blocks of 4096 bytes give 4,096,000. None means that the file system could not be asked,
// which is not the same as a full disk.
std::optional<std::uint64_t> RealFileSystem::FreeBytes(const std::filesystem::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// A file that is already gone counts as removed, so a removal can be repeated.
void RealFileSystem::Remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    Fail("cannot remove", path.filename().string());
}

// Flushes the folder's entries: a rename or removal is a change to the folder, which flushing the
// file itself need not make durable. An empty path stands for the current folder.
void RealFileSystem::SyncFolder(const std::filesystem::path& folder) {
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail("cannot open the folder", folder.string());
  int rc = ::fsync(dir);
  // Saved before close, which may set errno itself.
  int saved = errno;
  ::close(dir);
  // Some file systems cannot flush a folder; the entries are then as durable as they get.
  if (rc != 0 && saved != EINVAL && saved != EROFS) {
    errno = saved;
    Fail("cannot flush the folder", folder.string());
  }
}

void MemoryStorage::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset + out.size() > bytes_.size()) throw DiskError("read past the end of a memory file");
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

// Counts every write and cut, and from number fail_at_ on each one throws before it touches the
// bytes; 0 turns this off. With fail_at_ = 3 two changes succeed, and the third and all later ones
// fail. A write past the end fills the gap with zeros.
void MemoryStorage::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) {
  ++writes_;
  if (fail_at_ > 0 && writes_ >= fail_at_) throw DiskError("write failed (simulated)");
  if (offset + in.size() > bytes_.size()) bytes_.resize(offset + in.size(), 0);
  std::memcpy(bytes_.data() + offset, in.data(), in.size());
}

void MemoryStorage::Truncate(std::uint64_t size) {
  ++writes_;
  if (fail_at_ > 0 && writes_ >= fail_at_) throw DiskError("write failed (simulated)");
  bytes_.resize(size);
}

// The count is the size divided by the record length, rounded down: 1050 bytes of 100-byte records
// count as 10, and the 50 left over are not reachable as a record. The length must not be 0.
RecordFile::RecordFile(std::unique_ptr<Storage> storage, std::string name,
                       std::size_t record_length, bool may_grow)
    : storage_(std::move(storage)),
      name_(std::move(name)),
      length_(record_length),
      may_grow_(may_grow),
      count_(static_cast<std::int64_t>(storage_->Size() / record_length)) {}

// The open operation knows this object by its address, so it is told of the new one. `other` loses
// its scope first; otherwise its destructor would hand over a storage it no longer has.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : scope_(other.scope_),
      folder_(std::move(other.folder_)),
      storage_(std::move(other.storage_)),
      name_(std::move(other.name_)),
      length_(other.length_),
      may_grow_(other.may_grow_),
      count_(other.count_),
      opened_at_(other.opened_at_) {
  other.scope_ = nullptr;
  if (scope_ != nullptr) scope_->Moved(other, *this);
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // Needed because a file in an operation would otherwise give its storage away in the next line
  // and have nothing to take back.
  if (this == &other) return *this;
  // The file replaced here may have writes the operation still holds, so its storage goes to the
  // operation instead of being closed. This must come before scope_ and storage_ are overwritten.
  if (scope_ != nullptr) scope_->Adopt(*this, std::move(storage_));
  scope_ = other.scope_;
  folder_ = std::move(other.folder_);
  storage_ = std::move(other.storage_);
  name_ = std::move(other.name_);
  length_ = other.length_;
  may_grow_ = other.may_grow_;
  count_ = other.count_;
  opened_at_ = other.opened_at_;
  other.scope_ = nullptr;
  if (scope_ != nullptr) scope_->Moved(other, *this);
  return *this;
}

RecordFile::~RecordFile() {
  // A file may go out of scope before its operation ends; the operation takes over the storage and
  // can still use it.
  if (scope_ != nullptr) scope_->Adopt(*this, std::move(storage_));
}

std::int64_t RecordFile::Count() const { return count_; }

void RecordFile::Recount() {
  count_ = static_cast<std::int64_t>(storage_->Size() / length_);
  CountHeld();
}

void RecordFile::CountHeld() {
  // Records an open operation (or a step for later) added and holds count too.
  if (FolderWrites* folder = Folder())
    count_ = std::max(count_, static_cast<std::int64_t>(folder->HeldEnd(name_) / length_));
}

std::int64_t RecordFile::Records(std::size_t bytes) const {
  if (bytes % length_ != 0)
    throw DiskError(name_ + ": " + std::to_string(bytes) + " bytes are no whole number of " +
                    std::to_string(length_) + "-byte records");
  return static_cast<std::int64_t>(bytes / length_);
}

// A write may reach one record past the end when the file may grow, a read never. With count_ =
// 10, writing record 11, or 10 and 11 together, passes; 11 to 13 is refused, as is record 12
// alone, so no gap can form.
void RecordFile::Check(std::int64_t n, std::int64_t records, bool writing) const {
  std::int64_t last = writing && may_grow_ ? count_ + 1 : count_;
  if (n < 1 || n + records - 1 > last)
    throw DiskError(name_ + ": record " + std::to_string(std::max(n, n + records - 1)) +
                    " lies outside the file (1 to " + std::to_string(count_) + ")");
}

void RecordFile::CheckLength(std::size_t size) const {
  if (size != length_)
    throw DiskError(name_ + ": a record of " + std::to_string(size) + " bytes for a file of " +
                    std::to_string(length_) + "-byte records");
}

// A file opened through DataDir has the folder itself, another one only through its operation's
// scope. Null means neither, and callers then use the storage directly.
FolderWrites* RecordFile::Folder() const {
  if (folder_) return folder_.get();
  return scope_ != nullptr ? &scope_->folder() : nullptr;
}

void RecordFile::ReadBytes(std::uint64_t offset, std::span<std::uint8_t> out) const {
  FolderWrites* folder = Folder();
  // Held writes come first, or an operation would not see its own changes. ReadStored is told by
  // Keepable whether this storage is still the file now under the name.
  if (folder != nullptr && folder->Holds(name_)) {
    folder->ReadThrough(name_, *storage_, offset, out, OfFolder());
  } else if (folder_) {
    folder_->ReadStored(name_, *storage_, offset, out, Keepable());
  } else {
    storage_->ReadAt(offset, out);
  }
}

void RecordFile::WriteBytes(std::uint64_t offset, std::span<const std::uint8_t> in) {
  // Inside an operation the write is held by it; a file of the folder written while one is open
  // joins it.
  OperationScope* scope = scope_ != nullptr ? scope_ : folder_ ? folder_->active : nullptr;
  if (scope != nullptr) {
    scope->Hold(*this, offset, in);
    return;
  }
  // Outside one, the journalled operations' writes are made durable first: a later start that
  // made them again would undo this write.
  if (folder_) {
    folder_->Checkpoint();
    folder_->NoteChanged(name_);
  }
  storage_->WriteAt(offset, in);
}

// Whether the name still means the file this object opened. Equal numbers show that nothing was
// replaced since, which spares the search by name. It reads folder_ without a check, so callers
// must know that it is set.
bool RecordFile::Keepable() const {
  return opened_at_ == folder_->Replacements() || !folder_->ReplacedSince(name_, opened_at_);
}

std::optional<std::uint64_t> RecordFile::ChangeMark() const {
  FolderWrites* folder = Folder();
  if (folder == nullptr) return std::nullopt;
  return folder->ChangeMark(name_);
}

void RecordFile::Read(std::int64_t n, std::span<std::uint8_t> out) const {
  CheckLength(out.size());
  Check(n, 1, false);
  ReadBytes(static_cast<std::uint64_t>(n - 1) * length_, out);
}

// Record n starts at (n - 1) * length_: record 3 of 100 bytes lies at offset 200. The count is
// raised only after the write, so one that throws leaves it as it was.
void RecordFile::Write(std::int64_t n, std::span<const std::uint8_t> in) {
  CheckLength(in.size());
  Check(n, 1, true);
  WriteBytes(static_cast<std::uint64_t>(n - 1) * length_, in);
  count_ = std::max(count_, n);
}

void RecordFile::ReadRange(std::int64_t first, std::span<std::uint8_t> out) const {
  const std::int64_t records = Records(out.size());
  // An empty range returns before Check, so `first` may then be anything, even in an empty file.
  if (records == 0) return;
  Check(first, records, false);
  ReadBytes(static_cast<std::uint64_t>(first - 1) * length_, out);
}

void RecordFile::WriteRange(std::int64_t first, std::span<const std::uint8_t> in) {
  const std::int64_t records = Records(in.size());
  if (records == 0) return;
  Check(first, records, true);
  WriteBytes(static_cast<std::uint64_t>(first - 1) * length_, in);
  count_ = std::max(count_, first + records - 1);
}

// writes_ is shared with every record file opened here, so they all see the same operation, back
// end and replacements, and may outlive this object.
DataDir::DataDir(std::filesystem::path root)
    : root_(std::move(root)),
      writes_(std::make_shared<FolderWrites>(root_)),
      fs_(std::make_shared<RealFileSystem>()) {}

OperationScope*& DataDir::ActiveScope() const { return writes_->active; }

// folder_ must be set before CountHeld, which finds the held writes through it; otherwise records
// added by the open operation would be missing from the count.
RecordFile DataDir::OfThisFolder(RecordFile file) const {
  file.folder_ = writes_;
  file.opened_at_ = writes_->Replacements();
  file.CountHeld();
  return file;
}

void DataDir::Checkpoint() const { writes_->Checkpoint(); }

std::optional<std::uint64_t> DataDir::ChangeMark(std::string_view name) const {
  return writes_->ChangeMark(name);
}

RecordBackend* DataDir::Backend() const { return writes_->backend.get(); }

// Can be const because it changes the shared FolderWrites, not this object; everything that shares
// it sees the new back end.
void DataDir::SetBackend(std::shared_ptr<RecordBackend> backend) const {
  writes_->backend = std::move(backend);
}

namespace {

// The back end that holds `name`, or none when the folder does.
RecordBackend* HolderOf(const DataDir& dir, std::string_view name) {
  RecordBackend* backend = dir.Backend();
  // The till's own files stay in its folder even when a back end holds the shop.
  return backend != nullptr && !IsTillsOwnFile(name) ? backend : nullptr;
}

}  // namespace

bool DataDir::Exists(std::string_view name) const {
  // A settings file that the open operation is to write exists already for its readers, before it
  // is on disk or in the database.
  if (writes_->HeldSetting(name) != nullptr) return true;
  if (RecordBackend* backend = HolderOf(*this, name)) return backend->Exists(name);
  std::error_code ec;
  return std::filesystem::exists(PathOf(name), ec);
}

RecordFile DataDir::OpenRecords(std::string_view name, std::size_t record_length) const {
  if (RecordBackend* backend = HolderOf(*this, name))
    return OfThisFolder(
        RecordFile(backend->Open(name, record_length, false), std::string(name), record_length));
  return OfThisFolder(RecordFile(fs_->Open(PathOf(name), false), std::string(name), record_length));
}

namespace {

// A database file opened to read: its reads go through, every write fails as on a file the
// folder opened for reading only.
class ReadOnlyStorage : public Storage {
 public:
  ReadOnlyStorage(std::unique_ptr<Storage> storage, std::string_view name)
      : storage_(std::move(storage)), name_(name) {}
  std::uint64_t Size() override { return storage_->Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    storage_->ReadAt(offset, out);
  }
  void WriteAt(std::uint64_t, std::span<const std::uint8_t>) override { Refuse(); }
  void Truncate(std::uint64_t) override { Refuse(); }
  // Does nothing, as no write can have come through here.
  void Sync() override {}

 private:
  [[noreturn]] void Refuse() const {
    throw DiskError("cannot write " + name_ + ": it was opened to read only");
  }
  std::unique_ptr<Storage> storage_;
  std::string name_;
};

}  // namespace

RecordFile DataDir::OpenRecordsToRead(std::string_view name, std::size_t record_length) const {
  // A database shop's reports read through the same connection; they write nothing.
  if (RecordBackend* backend = HolderOf(*this, name))
    return OfThisFolder(RecordFile(
        std::make_unique<ReadOnlyStorage>(backend->Open(name, record_length, false), name),
        std::string(name), record_length));
  return OfThisFolder(
      RecordFile(FileStorage::ForReading(PathOf(name)), std::string(name), record_length));
}

RecordFile DataDir::OpenOrCreateRecords(std::string_view name, std::size_t record_length,
                                        bool may_grow) const {
  if (RecordBackend* backend = HolderOf(*this, name))
    return OfThisFolder(RecordFile(backend->Open(name, record_length, true), std::string(name),
                                   record_length, may_grow));
  return OfThisFolder(
      RecordFile(fs_->Open(PathOf(name), true), std::string(name), record_length, may_grow));
}

void DataDir::Remove(std::string_view name) const {
  // As for a record written outside an operation: the journalled operations go first.
  writes_->Checkpoint();
  // Noted before the file goes, so that record files opened earlier under this name no longer pass
  // Keepable.
  writes_->NoteReplaced(name);
  if (RecordBackend* backend = HolderOf(*this, name)) {
    backend->Remove(name);
    return;
  }
  fs_->Remove(PathOf(name));
  // Without this flush the removed name could be back after a power failure.
  fs_->SyncFolder(root_);
}

namespace {

// Takes lines ending in LF or CR LF: "A\r\nB" gives "A" and "B". A line end at the very end adds
// no empty line, and empty content gives no lines.
std::vector<std::string> SplitLines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::vector<std::string> DataDir::ReadLines(std::string_view name) const {
  // A settings file the open operation replaces reads as it will be.
  if (const std::string* held = writes_->HeldSetting(name)) {
    std::istringstream in(*held);
    return SplitLines(in);
  }
  if (RecordBackend* backend = HolderOf(*this, name)) {
    const std::optional<std::string> content = backend->ReadSetting(name);
    if (!content) throw FileNotFound(std::string(name));
    std::istringstream in(*content);
    return SplitLines(in);
  }
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) {
    // The stream does not say why it failed to open, so a second look tells a missing file from an
    // unreadable one.
    if (!Exists(name)) throw FileNotFound(std::string(name));
    throw DiskError("cannot read " + std::string(name));
  }
  std::vector<std::string> lines = SplitLines(in);
  // getline stops in the same way at the end and on a read error; without this check a file read
  // in part would pass for a whole one.
  if (in.bad()) throw DiskError("cannot read " + std::string(name));
  return lines;
}

std::string DataDir::ReadFirstItem(std::string_view name) const {
  auto lines = ReadLines(name);
  // An empty file gives an empty item here, where ItemReader would throw InputPastEnd.
  if (lines.empty()) return std::string();
  ItemReader items(lines, 0);
  return items.Next();
}

void DataDir::ReplaceSettingLine(std::string_view name, std::string_view line) const {
  std::string content(line);
  content += "\r\n";
  ReplaceWhole(name, content);
}

void DataDir::ReplaceWhole(std::string_view name, std::string_view content) const {
  // An open operation takes the content first, whoever holds the file, so that it is written with
  // the operation's other changes.
  if (OperationScope* op = ActiveScope()) {
    op->ReplaceWhole(name, std::string(content));
    return;
  }
  if (RecordBackend* backend = HolderOf(*this, name)) {
    backend->ReplaceSetting(name, content);
    return;
  }
  // As for a record written outside an operation: the journalled operations go first.
  writes_->Checkpoint();
  // The content goes into a new file, which takes the name only at Commit; a write that fails
  // before that leaves the present file as it was.
  NewFile file(*this, std::string(name));
  file.Write(content);
  file.Commit(NewFile::Existing::Replace);
}

// Goes straight to the folder's file, not through an operation or the back end. O_APPEND puts each
// write at the current end, even when another process has added to the file since.
void DataDir::Append(std::string_view name, std::string_view bytes) const {
  std::filesystem::path path = PathOf(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot open", std::string(name));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      Fail("cannot write", std::string(name));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Returns items across lines, split at commas: `5, "A,B"` gives 5 and then A,B. line_ and pos_
// mark where the next item starts. An empty line gives one empty item, since pos_ is 0 there,
// while "5," gives only 5, and the next item comes from the following line.
std::string ItemReader::Next() {
  for (;;) {
    if (line_ >= lines_.size()) throw InputPastEnd("Input past end");
    const std::string& s = lines_[line_];
    std::size_t i = pos_;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() && pos_ > 0) {
      // The rest of a line after a comma is used up: the next item is on the next line.
      ++line_;
      pos_ = 0;
      continue;
    }
    std::string item;
    if (i < s.size() && s[i] == '"') {
      std::size_t close = s.find('"', i + 1);
      // Without a closing quote the item runs to the end of the line. i then becomes size + 1,
      // which is why it is capped below.
      if (close == std::string::npos) close = s.size();
      item = s.substr(i + 1, close - i - 1);
      i = close + 1;
      // Whatever stands between the closing quote and the next comma is dropped.
      std::size_t comma = s.find(',', std::min(i, s.size()));
      i = comma == std::string::npos ? s.size() : comma;
    } else {
      std::size_t comma = s.find(',', i);
      std::size_t end = comma == std::string::npos ? s.size() : comma;
      item = TrimRight(s.substr(std::min(i, s.size()), end - std::min(i, s.size())));
      i = end;
    }
    if (i < s.size()) {  // stopped at a comma: more items may follow on this line
      pos_ = i + 1;
    } else {
      ++line_;
      pos_ = 0;
    }
    return item;
  }
}

}  // namespace shelfward
