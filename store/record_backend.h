// Where an installation's records live when they are not the data folder's files: a back end
// that holds every record file and settings file of the shop (store/database/ keeps them in a
// PostgreSQL database). A DataDir with a back end sends every open, read, existence test,
// settings write and removal of a shop file there; what is the till's own (its printer file, the
// file naming the database) stays in the folder. An operation scope is one transaction of the
// back end: Begin when the outermost scope opens, Commit with what the scope held, Rollback when
// it ends without one. The stores and everything above them do not know which back end it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/files.h"

namespace shelfward {

// The files of the data folder that stay in the folder whatever holds the records.
inline constexpr std::string_view kDatabaseSettingsName = "DATABASE.INI";
constexpr bool IsTillsOwnFile(std::string_view name) {
  return name == "LPT1" || name == kDatabaseSettingsName;
}

class RecordBackend {
 public:
  virtual ~RecordBackend() = default;

  // A record file's bytes; FileNotFound when missing and `create` is false. A file of another
  // record length is a DamagedFile.
  virtual std::unique_ptr<Storage> Open(std::string_view name, std::size_t record_length,
                                        bool create) = 0;
  virtual bool Exists(std::string_view name) = 0;
  // A settings file's content; none when it is missing.
  virtual std::optional<std::string> ReadSetting(std::string_view name) = 0;
  // Outside an operation: replaced in a transaction of its own.
  virtual void ReplaceSetting(std::string_view name, std::string_view content) = 0;
  // A whole file made at once (setup, a new year's file): a record file when `name` is one of the
  // installation's, a settings file otherwise. With `replace` false a file of that name that is
  // already there is kept and the result is false.
  virtual bool CreateWhole(std::string_view name, std::span<const std::uint8_t> bytes,
                           bool replace) = 0;
  virtual void Remove(std::string_view name) = 0;
  // The names of every file it holds, in name order; a file's whole bytes and its size in bytes
  // (none when it is missing), for the modes that read a shop whole (check, export, backup).
  virtual std::vector<std::string> FileNames() = 0;
  virtual std::optional<std::string> ReadWhole(std::string_view name) = 0;
  virtual std::optional<std::uint64_t> BytesOf(std::string_view name) = 0;

  // One write an operation held: `bytes` at `offset` of the record file `name`.
  struct HeldWrite {
    std::string_view name;
    std::uint64_t offset;
    std::span<const std::uint8_t> bytes;
  };
  struct HeldSetting {
    std::string_view name;
    std::string_view content;
  };
  // The outermost operation scope opens: its transaction begins (its reads see the latest state
  // of the shop from here on, and no other operation of the shop writes until it ends).
  virtual void Begin() = 0;
  // The transaction writes what the operation held and commits. A throw: none of it was made.
  // `flush_now` false: the commit may reach the disk with the next one that is flushed (a
  // customer slot's reservation, which is nothing without the add that follows it).
  virtual void Commit(const std::vector<HeldWrite>& writes,
                      const std::vector<HeldSetting>& settings, bool flush_now) = 0;
  virtual void Rollback() noexcept = 0;

  // A page of a list or report is read (ListingDestination::ReadPagesFrom): from BeginRead to
  // EndRead its reads see one committed state of the shop, and nothing is held open while the
  // clerk reads the page. Nested reads count once; an operation inside one ends the state read
  // so far and the reads after it see a new one. The folder has one writer: nothing to do.
  virtual void BeginRead() {}
  virtual void EndRead() noexcept {}

  // The change mark of a record file, for a holder that keeps what it read of the file from one
  // operation to the next: inside an operation (after Begin), the mark of the committed state
  // that operation reads. Every committed operation that writes the file adds exactly one to its
  // mark; a mark may also jump to a value never given before (a connection made again, after
  // which nothing kept may be trusted), so a holder that read the file at mark m and then
  // committed one operation writing it may trust what it holds while the mark reads m + 1, and
  // must read the file again on any other value. None: the back end keeps no marks (nothing may
  // be kept across operations).
  virtual std::optional<std::uint64_t> ChangeMark(std::string_view /*name*/) {
    return std::nullopt;
  }
};

// A read of the shop that is not a listing's pages (a summary computed whole, an image of a
// file) seen in one state: RecordBackend::BeginRead for the scope's life.
class PageRead {
 public:
  explicit PageRead(const DataDir& dir) : backend_(dir.Backend()) {
    if (backend_ != nullptr) backend_->BeginRead();
  }
  ~PageRead() { End(); }
  // Ends the read before the scope does (before the clerk is waited for).
  void End() noexcept {
    if (backend_ != nullptr) backend_->EndRead();
    backend_ = nullptr;
  }
  PageRead(const PageRead&) = delete;
  PageRead& operator=(const PageRead&) = delete;

 private:
  RecordBackend* backend_;
};

}  // namespace shelfward
