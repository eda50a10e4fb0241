// Files of an installation: record files (fixed-length random-access), text files (whole
// lines, comma items) and one-line settings files. Names are resolved against the data folder
// held by the program's context, never by changing the working directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/capacities.h"
#include "values/bytes.h"

namespace shelfward {

class OperationScope;
class FolderWrites;
class RecordBackend;

// One file's bytes. The real file and an in-memory twin (which can fail its Nth write) sit
// behind this seam.
class Storage {
 public:
  virtual ~Storage() = default;
  virtual std::uint64_t Size() = 0;
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  virtual void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) = 0;
  // Writes the pieces one after the other from `offset`: here joined, in one WriteAt.
  virtual void WritePiecesAt(std::uint64_t offset,
                             std::span<const std::span<const std::uint8_t>> pieces) {
    std::vector<std::uint8_t> joined;
    for (auto piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    WriteAt(offset, joined);
  }
  // Cuts the file to `size` bytes (an operation's rollback of records it appended).
  virtual void Truncate(std::uint64_t size) = 0;
  virtual void Sync() = 0;
  // Flushes the file's bytes, leaving out what only its times need (its size and blocks
  // unchanged since the last Sync).
  virtual void SyncData() { Sync(); }
};

class FileStorage : public Storage {
 public:
  // Opens an existing file for reading and writing; `create` makes a missing one empty.
  // Throws FileNotFound when the file is missing and `create` is false, DiskError otherwise.
  FileStorage(const std::filesystem::path& path, bool create);
  // Opens an existing file for reading only: every write fails with DiskError.
  static std::unique_ptr<FileStorage> ForReading(const std::filesystem::path& path);
  ~FileStorage() override;
  FileStorage(const FileStorage&) = delete;
  FileStorage& operator=(const FileStorage&) = delete;

  std::uint64_t Size() override;
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override;
  // In as few system calls as the pieces allow.
  void WritePiecesAt(std::uint64_t offset,
                     std::span<const std::span<const std::uint8_t>> pieces) override;
  void Truncate(std::uint64_t size) override;
  void Sync() override;
  void SyncData() override;

 private:
  FileStorage(const std::filesystem::path& path, int flags);

  int fd_ = -1;
  std::string name_;
};

class MemoryStorage : public Storage {
 public:
  explicit MemoryStorage(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
  // The Nth write from now (1 = the next) and every later one fail with DiskError.
  void FailWrite(int nth) { fail_at_ = writes_ + nth; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  int Writes() const { return writes_; }

  std::uint64_t Size() override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override;
  void Truncate(std::uint64_t size) override;
  void Sync() override {}

 private:
  std::vector<std::uint8_t> bytes_;
  int writes_ = 0;
  int fail_at_ = -1;
};

// The data folder's files as the programs reach them: opening, renaming, removing, and making
// the folder's entries durable. The real file system serves the programs; tests put one in its
// place that fails or stops at its Nth change (store/testing/fault_injection.h).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // As FileStorage opens: FileNotFound when the file is missing and `create` is false.
  virtual std::unique_ptr<Storage> Open(const std::filesystem::path& path, bool create) = 0;
  // Renames `from` over `to` (replacing it).
  virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Renames `from` to `to` unless `to` exists: then nothing is renamed and the result is false.
  virtual bool RenameNoReplace(const std::filesystem::path& from,
                               const std::filesystem::path& to) = 0;
  // Removes a file; a missing one is no failure.
  virtual void Remove(const std::filesystem::path& path) = 0;
  // Makes the folder's entries (files created, renamed, removed) durable.
  virtual void SyncFolder(const std::filesystem::path& folder) = 0;
  // The bytes still free for files in the folder's file system, when known.
  virtual std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) {
    (void)folder;
    return std::nullopt;
  }
};

class RealFileSystem : public FileSystem {
 public:
  std::unique_ptr<Storage> Open(const std::filesystem::path& path, bool create) override;
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void Remove(const std::filesystem::path& path) override;
  void SyncFolder(const std::filesystem::path& folder) override;
  std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) override;
};

// A fixed-length record file; records count from 1. A record number outside the file is a
// DiskError: no operation extends a pre-formatted file. Only a file opened with `may_grow`
// (an editor's own file it created) accepts a write of the record just past its end.
//
// The size is read once, when the file is opened: a pre-formatted file never changes size while
// it is open, and a growing one grows only through its own writes, so a read or write of a
// record costs the read or write alone. Ranges of records move in one read or write.
class RecordFile {
 public:
  RecordFile(std::unique_ptr<Storage> storage, std::string name, std::size_t record_length,
             bool may_grow = false);
  // A file that is part of an open operation stays part of it when moved, and when destroyed
  // before the operation ends its bytes stay with the operation until then (store/operation.h).
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  ~RecordFile();

  const std::string& name() const { return name_; }
  std::size_t RecordLength() const { return length_; }
  // Whole records in the file.
  std::int64_t Count() const;
  // Reads the file's size again (after a rollback cut a grown file back).
  void Recount();

  void Read(std::int64_t n, std::span<std::uint8_t> out) const;
  void Write(std::int64_t n, std::span<const std::uint8_t> in);
  // Records first, first + 1, ... in one read or write; the span holds whole records (none is
  // fine). Inside an operation the writes are held by it and its reads see them.
  void ReadRange(std::int64_t first, std::span<std::uint8_t> out) const;
  void WriteRange(std::int64_t first, std::span<const std::uint8_t> in);

  template <class R>
  R Get(std::int64_t n) const {
    R r;
    Read(n, r.bytes);
    return r;
  }
  template <class R>
  void Put(std::int64_t n, const R& r) {
    Write(n, r.bytes);
  }

  Storage& storage() { return *storage_; }
  // The same, to keep: a step for later holds on to it until it is made, past the file's end.
  const std::shared_ptr<Storage>& SharedStorage() const { return storage_; }
  // Whether the file was opened through a DataDir (not made over a storage of its own), and its
  // name still names the file it opened (none of that name replaced or removed since).
  bool OfFolder() const { return folder_ != nullptr && Keepable(); }
  // The file's change mark (DataDir::ChangeMark); none for a file made over a storage of its
  // own.
  std::optional<std::uint64_t> ChangeMark() const;
  // Flushes the file's writes to the disk.
  void Sync() { storage_->Sync(); }

  // The operation scope that holds this file's writes until it is made (see
  // store/operation.h); set and cleared by the scope itself.
  OperationScope* scope() const { return scope_; }
  void SetScope(OperationScope* scope) { scope_ = scope; }

 private:
  // Records n .. n + records - 1 inside the file (a growing file: up to one past its end).
  void Check(std::int64_t n, std::int64_t records, bool writing) const;
  std::int64_t Records(std::size_t bytes) const;
  void CheckLength(std::size_t size) const;

  friend class DataDir;
  // The writing state of the folder the file was opened through (none for a file made over a
  // storage of its own), or of the operation it is attached to.
  FolderWrites* Folder() const;
  void CountHeld();
  void ReadBytes(std::uint64_t offset, std::span<std::uint8_t> out) const;
  void WriteBytes(std::uint64_t offset, std::span<const std::uint8_t> in);

  OperationScope* scope_ = nullptr;
  std::shared_ptr<FolderWrites> folder_;
  std::shared_ptr<Storage> storage_;
  std::string name_;
  std::size_t length_;
  bool may_grow_;
  std::int64_t count_;  // whole records in the file
  // The folder's count of files replaced or removed when this one was opened
  // (FolderWrites::Replacements): a file of its name replaced since is another file.
  std::uint64_t opened_at_ = 0;
  // Whether the bytes this file reads may be kept: opened through the folder, and its name still
  // names the file it opened.
  bool Keepable() const;
};

// The installation's data folder.
class DataDir {
 public:
  explicit DataDir(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }

  // The file system every file of this folder is reached through (the real one unless a test
  // sets another); copies made afterwards share it.
  FileSystem& files() const { return *fs_; }
  std::shared_ptr<FileSystem> SharedFiles() const { return fs_; }
  void SetFileSystem(std::shared_ptr<FileSystem> fs) { fs_ = std::move(fs); }
  // Removes a file of the folder (missing: no failure) and makes the removal durable.
  void Remove(std::string_view name) const;
  std::filesystem::path PathOf(std::string_view name) const { return root_ / std::string(name); }
  bool Exists(std::string_view name) const;

  // Open an existing record file; FileNotFound when it is missing.
  RecordFile OpenRecords(std::string_view name, std::size_t record_length) const;
  // The same for reading only (the reports): a write to it fails with DiskError.
  RecordFile OpenRecordsToRead(std::string_view name, std::size_t record_length) const;
  // Open a record file, creating it empty when missing.
  RecordFile OpenOrCreateRecords(std::string_view name, std::size_t record_length,
                                 bool may_grow = false) const;

  // All lines of a text file without their line ends (CR LF or LF). FileNotFound when missing.
  std::vector<std::string> ReadLines(std::string_view name) const;
  // The first comma item of a text file (as console input reads it: leading blanks skipped,
  // ends at a comma or the line end, quotes keep commas). Empty file: an empty item.
  std::string ReadFirstItem(std::string_view name) const;
  // Replaces a settings file by one line ended by CR LF, atomically: written to a temporary file
  // in the data folder, flushed, renamed over the old one (store/new_file.h). Inside an
  // operation the new content is held by it and made with it.
  void ReplaceSettingLine(std::string_view name, std::string_view line) const;
  // Replaces (or creates) a file by `content`, atomically as ReplaceSettingLine does.
  void ReplaceWhole(std::string_view name, std::string_view content) const;
  // Appends bytes to a file, creating it (the printer file).
  void Append(std::string_view name, std::string_view bytes) const;

  // The outermost operation scope open on this folder (shared by every copy of the DataDir).
  OperationScope*& ActiveScope() const;
  // The folder's writing state: the open operation and the journal (store/operation.h).
  FolderWrites& Writes() const { return *writes_; }
  // Makes every completed operation's writes durable and removes the journal.
  void Checkpoint() const;
  // The change mark of a file of the shop, for a holder that keeps what it read of the file
  // from one operation to the next (RecordBackend::ChangeMark: inside an operation, the mark of
  // the state it reads; each committed operation writing the file adds one): the back end's
  // when there is one, otherwise the folder's while this program holds its lock to write
  // (FolderWrites::ChangeMark); none otherwise, and then nothing may be kept.
  std::optional<std::uint64_t> ChangeMark(std::string_view name) const;

  // The back end that holds the shop's records and settings instead of the folder's files (a
  // database shop, store/record_backend.h), or none; copies share it.
  RecordBackend* Backend() const;
  void SetBackend(std::shared_ptr<RecordBackend> backend) const;

 private:
  // A record file opened through this folder: it sees and joins the folder's operations.
  RecordFile OfThisFolder(RecordFile file) const;

  std::filesystem::path root_;
  std::shared_ptr<FolderWrites> writes_;
  std::shared_ptr<FileSystem> fs_;
};

// Reads comma-separated items across the lines of a text file, as console input reads them:
// leading blanks skipped, an item ends at a comma or the end of its line, quotes keep commas.
class ItemReader {
 public:
  ItemReader(const std::vector<std::string>& lines, std::size_t first_line)
      : lines_(lines), line_(first_line) {}
  // InputPastEnd when the lines are used up.
  std::string Next();

 private:
  const std::vector<std::string>& lines_;
  std::size_t line_;
  std::size_t pos_ = 0;
};

// Everything a program needs to know of its installation.
struct Installation {
  DataDir dir;
  Capacities caps;
};

}  // namespace shelfward
