// All-or-nothing writing operations.
//
// Every operation that writes record files (a customer add with its indexes, a stock change with
// its lots, the close of a sale) runs inside one OperationScope:
//
//   RecordFile& a = ...; RecordFile& b = ...;   // every file the operation writes, opened first
//   OperationScope op(inst.dir, {&a, &b});
//   a.Put(...); b.Put(...);                      // held by the operation, seen by its reads
//   op.ReplaceSettingLine("INVOICE.INI", "17");  // a settings file replaced inside the operation
//   op.Commit();                                 // journalled, then made: the operation is done
//
// A scope that ends without Commit (an exception on the way out) drops what it held: the files
// were never touched, so they are exactly as before.
//
// Scopes nest: a scope opened while another one of the same data folder is open joins it (its
// files are added to the outer scope, its Commit does nothing); only the outermost Commit ends
// the operation, and a failure anywhere drops the whole of it. "The same data folder" means the
// same DataDir or a copy of it: copies share the open operation. A record file opened through
// the folder's DataDir that writes while an operation is open becomes part of it.
//
// A file attached to an open operation may be moved (it stays attached) or closed before the
// outermost scope ends (a store opened and dropped inside the close of a sale): its storage stays
// with the operation until it ends.
//
// Files written inside a scope are files of its data folder (the journal names them by
// RecordFile::name()). A scope should not wait for the clerk: the ending signals (SIGTERM,
// SIGHUP, SIGINT) are held while the outermost scope is open and take effect when it ends, so an
// operation always completes or is dropped before the program ends.
//
// Tests: store/testing/fault_injection.h fails or stops the Nth change of any file of the folder,
// and store/testing/fault_test_kit.h runs an operation under every such fault.
#pragma once

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/files.h"
#include "store/journal.h"
#include "store/kept_bytes.h"

namespace shelfward {

// What lets readers of the folder in between two operations (store/folder_lock.h). The writer
// closes it before it writes an operation's files and opens it again once they hold the state
// after the operation; an operation left to the journal keeps it closed, marked unfinished,
// until it is completed.
class ReaderGate {
 public:
  virtual ~ReaderGate() = default;
  // The writer's start-up is done: readers are let in from now on, between operations. Nothing
  // happens where they cannot be (the gate's file cannot be opened to write).
  virtual void AdmitReaders() noexcept = 0;
  // Keeps readers out from now on, once those reading have finished. DiskError when they have
  // not within the writer's wait: nothing was written.
  virtual void Close() = 0;
  // Lets readers in again (nothing when it is not closed).
  virtual void Open() noexcept = 0;
  // While closed: the files are not the committed state; readers are told so and refused.
  virtual void MarkUnfinished() noexcept = 0;
};

// The writing state of one data folder, shared by every copy of its DataDir and by the record
// files opened through them: the open operation, what it holds, and the journal.
class FolderWrites {
 public:
  explicit FolderWrites(std::filesystem::path root) : root_(std::move(root)) {}
  // Checkpoints; a failure leaves the journal for the next start.
  ~FolderWrites();
  FolderWrites(const FolderWrites&) = delete;
  FolderWrites& operator=(const FolderWrites&) = delete;

  // The outermost open operation, or none.
  OperationScope* active = nullptr;
  // The back end holding the records instead of the folder (store/record_backend.h), or none.
  std::shared_ptr<RecordBackend> backend;
  // The gate readers beside this writer pass (set by its FolderLock), or none.
  ReaderGate* gate = nullptr;
  // What a holder of the folder's files kept from one of its operations to the next, left here by
  // name when the holder went, so that the next one made for the same folder (a screen's store
  // made anew at each visit) finds it again. It is the holder's to trust, by the change marks.
  std::map<std::string, std::shared_ptr<void>, std::less<>> parked;
  // Takes what was left under `name`, as the holder left it; null when nothing was.
  template <class T>
  std::shared_ptr<T> TakeParked(std::string_view name) {
    auto it = parked.find(name);
    if (it == parked.end()) return nullptr;
    auto left = std::static_pointer_cast<T>(std::move(it->second));
    parked.erase(it);
    return left;
  }

  // Whether the open operation holds writes of this file.
  bool Holds(const std::string& name) const { return !held_.empty() && held_.count(name) != 0; }
  // Reads `out` at `offset` of the file as the open operation sees it. `of_folder`: the file
  // was opened through the folder (its bytes may be kept, see ReadStored).
  void ReadThrough(const std::string& name, Storage& storage, std::uint64_t offset,
                   std::span<std::uint8_t> out, bool of_folder) const;
  // Reads `out` at `offset` of the file's own bytes, what `storage` holds. Of a file opened
  // through the folder while this program holds its lock to write, the bytes read are kept,
  // tagged with the file's change mark, and serve the reads that follow while the mark is the
  // same (what this program's operations write is brought into them); otherwise the storage is
  // read.
  void ReadStored(const std::string& name, Storage& storage, std::uint64_t offset,
                  std::span<std::uint8_t> out, bool of_folder) const;
  // What is kept of the files' bytes (for tests), and dropping it (a test's write past the
  // writer while it holds the lock, which nothing else may make).
  const KeptBytes& Kept() const { return kept_; }
  void ForgetKeptBytes() noexcept { kept_.Clear(); }
  // The end of the last byte the open operation (or a step for later) holds for the file, 0 for
  // none: a growing file's size as its reads see it.
  std::uint64_t HeldEnd(const std::string& name) const;
  // The new content of a settings file the open operation replaces, or null.
  const std::string* HeldSetting(std::string_view name) const;

  // Flushes every file the journalled operations wrote and removes the journal (nothing when
  // there is none), before a write outside an operation: readers are kept out from here until
  // the next operation ends, the files being between two states meanwhile. DiskError when a
  // flush fails (the journal then stays) or readers stay too long.
  void Checkpoint();
  // The same as the program gives up its folder: readers are kept out only while files are
  // written (steps for later made, an operation completed from the journal).
  void FinalCheckpoint();
  // A till's start (after RecoverInterruptedOperation): makes the journal its operations will
  // write, with its zeros ahead, and flushes it and the folder's entry for it now, so that the
  // clerk's first change flushes only its own entries. Best effort: where it cannot be made (a
  // folder the user may only read, a full disk) nothing is left of it and the first commit
  // makes it as ever, or says why not. Nothing for a back end, a journal already open or one
  // left in the folder. A session that never writes removes it as it gives up the folder; a
  // crash leaves a journal of no operation, which the next start removes.
  void BeginJournal(const DataDir& dir) noexcept;
  // The program's start-up is done (RecoverInterruptedOperation): the gate, if any, lets
  // readers in from now on, between operations.
  void AdmitReaders() noexcept;
  // Whether a committed operation's files could not all be written: the journal holds it, every
  // read sees it, and the next checkpoint (or start) completes it.
  bool Unfinished() const { return must_finish_; }

  // Change marks (RecordBackend::ChangeMark, the same rule for the folder's files): the back
  // end's when there is one; otherwise, while this program holds the folder's lock to write (so
  // no other program writes it), the number of committed operations that wrote the file, and
  // of writes outside an operation through this folder's files. Anything else that may change
  // the files behind what was committed (a durable commit failing, which drops the steps
  // committed for later; an operation completed from the journal; the lock taken or given up)
  // starts every mark afresh. None without the lock: nothing may be kept across operations.
  std::optional<std::uint64_t> ChangeMark(std::string_view name) const;
  // Set by the folder's lock (store/folder_lock.h) while it is held to write.
  void SetWriterLock(bool held) noexcept;
  // A write of the file outside an operation, or a file replaced or removed.
  void NoteChanged(std::string_view name);
  // A file replaced or removed (NoteChanged too): a record file open on it reads another file
  // than the name now names, and nothing it reads is kept.
  void NoteReplaced(std::string_view name);
  // How many files were replaced or removed so far; whether `name` was since there were `count`.
  std::uint64_t Replacements() const { return replacements_; }
  bool ReplacedSince(std::string_view name, std::uint64_t count) const;
  // Every mark starts afresh.
  void ForgetMarks() noexcept;
  // The writes the open operation (with any step for later) holds for the file: how many were
  // made, and the byte ranges (offset, size) they cover.
  std::uint64_t HeldWriteCount(const std::string& name) const;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> HeldRanges(const std::string& name) const;

 private:
  friend class OperationScope;
  class GateClosed;
  struct Held {
    Storage* storage;
    std::shared_ptr<Storage> owner;  // what keeps `storage` open (a step for later holds it)
    std::uint64_t base_size;         // the file's size before the operation
    std::map<std::uint64_t, std::vector<std::uint8_t>> extents;  // by offset, not overlapping
    std::uint64_t writes = 0;                                    // how many writes made the extents
    bool of_folder = false;  // opened through the folder: its bytes may be kept
  };
  struct SettingChange {
    std::string content;
    bool existed;
  };

  void Hold(const std::string& name, const std::shared_ptr<Storage>& storage, bool of_folder,
            std::uint64_t offset, std::span<const std::uint8_t> bytes);
  void HoldSetting(const DataDir& dir, std::string_view name, std::string content);
  // Journals and makes what the open operation holds; a throw leaves the files as they were.
  // `later`: journalled without a flush and held on (Durability::WithNext). False when the
  // journal holds the operation but its files could not all be written.
  bool CommitHeld(const DataDir& dir, bool later);
  // Drops what the open operation holds; a step committed for later stays.
  void DropHeld() noexcept;
  // Flushes the journal and makes the steps committed for later.
  void MakeLaterSteps();
  // What was held is made: its files await the next checkpoint's flush; nothing is held.
  void Made();
  // A DataDir of the folder over the file system the journal was opened through.
  DataDir OwnDir() const;
  // Opens the journal, or starts it over when `needed` more bytes do not fit in what it holds
  // ahead; the offset the next entries go to.
  // A journal with steps for later is never started over (their entries would go).
  std::uint64_t PrepareJournal(const DataDir& dir, std::uint64_t needed, bool may_start_over);
  // Writes a new journal's header and its zeros ahead up to `ahead` and flushes them (and the
  // folder's entry for it, when not yet durable); how far the journal now reaches.
  std::uint64_t StartJournal(const DataDir& dir, std::uint64_t ahead);
  // Writes zeros into the journal from `from` up to `to`, as far as the disk has room for them
  // twice over; where they end.
  std::uint64_t ZerosTo(const DataDir& dir, std::uint64_t from, std::uint64_t to);
  // Writes one operation's entries at `start` and flushes the journal.
  void AppendToJournal(const DataDir& dir, std::uint64_t start, const JournalEntries& entries,
                       bool flush);
  // Takes bytes start .. end - 1 out of the journal again (zeros, or an empty journal); false
  // when the cut could not be made durable (the journal counts as damaged).
  bool CutJournal(std::uint64_t start, std::uint64_t end) noexcept;
  // Flushes the files of the journalled operations, then removes the journal or starts it over.
  void Checkpoint(bool remove);
  // The spans of the files the held extents lie in, read before the operation is journalled.
  struct OldBytes {
    // A span of one file covering held extents close together.
    struct Record {
      const std::string* name;
      Storage* storage;
      std::uint64_t offset;
      std::uint64_t size;
      std::vector<std::uint8_t> bytes;  // what the span held, up to the file's old end
    };
    std::vector<Record> records;                  // every held extent lies in one of them
    std::map<std::string, std::string> settings;  // of every settings file that existed
  };
  OldBytes ReadOldBytes(const DataDir& dir) const;
  // Large buffers (a shift of a packed index holds and reads a megabyte) are kept when they go
  // and taken again, instead of their pages being mapped and faulted in anew each operation.
  static constexpr std::size_t kSpareBytes = std::size_t{64} << 10;
  static constexpr std::size_t kMostSpares = 32;
  // A buffer of `size` zeros, a kept one when one is large enough.
  std::vector<std::uint8_t> TakeBuffer(std::size_t size) const;
  // Keeps `buffer`'s room (it is left empty) when it is large.
  void GiveBack(std::vector<std::uint8_t>& buffer) const noexcept;
  void GiveBackHeld(std::map<std::string, Held>& held) const noexcept;
  struct OldBytesGivenBack;
  // Writes what is held, journalled and flushed, into the files. Should a write fail, the old
  // bytes are put back and the journal cut back to `journal_start` (then it throws: nothing
  // changed); if either cannot be made durable the operation is done and its files are written
  // once more. False when that failed too: the held bytes stay for every read and the journal is
  // left for the next checkpoint or start to complete.
  bool MakeHeld(const DataDir& dir, std::uint64_t journal_start, const OldBytes& old);

  std::filesystem::path root_;
  std::map<std::string, Held> held_;
  std::map<std::string, SettingChange, std::less<>> settings_;
  std::shared_ptr<FileSystem> journal_fs_;
  std::unique_ptr<Storage> journal_;
  std::uint32_t generation_ = 1;   // the journal's generation, in its header and every check
  std::uint64_t journal_end_ = 0;  // where the next operation's entries go
  mutable std::vector<std::vector<std::uint8_t>> spare_;  // see TakeBuffer
  JournalEntries entries_;  // the last operation's entries, their room reused
  Pieces entry_spans_;      // and the pieces they are written from
  std::uint64_t written_ahead_ =
      0;                           // the journal's length, zeros or an old generation past its end
  bool folder_unflushed_ = false;  // the journal's creation is not yet durable
  bool journal_damaged_ = false;   // a failed operation's entries could not be cut again
  bool must_finish_ = false;       // a committed operation's files could not all be written
  int gate_holds_ = 0;             // GateClosed guards open: readers are kept out
  bool gate_kept_closed_ = false;  // a write outside an operation keeps readers out
  // What that operation held, seen by every read until it is completed.
  std::map<std::string, Held> unfinished_held_;
  std::map<std::string, SettingChange, std::less<>> unfinished_settings_;
  std::set<std::string> unflushed_;  // the files the journalled operations wrote
  // Steps committed for later (journalled, not flushed, not made): what they hold, where their
  // entries begin, and the storages of the files they write, held on to (their record files
  // may be closed before the steps are made).
  bool later_ = false;
  std::uint64_t later_start_ = 0;
  std::map<std::string, Held> later_held_;
  std::map<std::string, SettingChange, std::less<>> later_settings_;
  std::vector<std::shared_ptr<Storage>> later_files_;
  // The change marks: the committed operations (and writes outside one) per file since the
  // marks last started afresh, and how often they did.
  void CountCommitted();
  // The folder's own mark of the file, none unless this program holds the lock to write and no
  // back end holds the records (then nothing of the files' bytes is kept).
  std::optional<std::uint64_t> FolderMark(std::string_view name) const;
  // The files the held operation wrote now hold what it held (`written`), or may hold anything
  // (not `written`): their kept bytes brought up to date, or dropped.
  void KeepWritten(bool written) noexcept;
  ByFileName<std::uint64_t> marks_;
  std::uint64_t mark_epoch_ = 0;
  bool writer_lock_ = false;
  mutable KeptBytes kept_;
  std::uint64_t replacements_ = 0;
  ByFileName<std::uint64_t> replaced_;  // by name: its last replacement
};

class OperationScope {
 public:
  OperationScope(const DataDir& dir, std::initializer_list<RecordFile*> files);
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
  // Not committed: drops what the operation holds (an outer scope's covers a joined one).
  ~OperationScope();

  // Adds a file opened after the scope began.
  void Attach(RecordFile& file);
  // Replaces a settings file by one CR LF line as DataDir::ReplaceSettingLine does, when the
  // operation is made.
  void ReplaceSettingLine(std::string_view name, std::string_view line);
  // The same with the whole new content.
  void ReplaceWhole(std::string_view name, std::string content);
  // When the operation becomes durable: at its commit, or with the next operation committed
  // durably (or the next checkpoint). WithNext is for a step worth nothing alone, such as a
  // reservation before the clerk fills in a form: journalled and seen by every read that
  // follows, but a crash before the next durable commit may drop it, whole.
  enum class Durability { Now, WithNext };
  // How a commit that returned left its operation: done either way.
  //   Written      its files are written (flushed at the next checkpoint); a step for later is
  //                journalled and seen.
  //   FromJournal  the journal holds it but writing its files failed: every read sees it, and it
  //                is completed from the journal when the program gives up its folder or at the
  //                next start; the operations that follow are refused until then.
  enum class Completion { Written, FromJournal };
  // Journals and makes the operation's writes and ends it. A throw means the operation did not
  // happen: the files are as they were (a failed durable commit drops the
  // steps committed for later too).
  Completion Commit(Durability durability = Durability::Now);

  // Called by RecordFile for a write of an attached file: held until Commit.
  void Hold(RecordFile& file, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Called by RecordFile when an attached file is moved, and when it is destroyed (or assigned
  // over) before the operation ends: its storage then stays with the scope until it ends.
  void Moved(RecordFile& from, RecordFile& to) noexcept;
  void Adopt(RecordFile& file, std::shared_ptr<Storage> storage) noexcept;
  // The folder's writing state.
  FolderWrites& folder() const;

 private:
  void Drop() noexcept;
  void Detach() noexcept;

  const DataDir& dir_;
  OperationScope* outer_ = nullptr;  // the scope this one joined, or none
  bool done_ = false;
  bool signals_held_ = false;
  sigset_t old_mask_{};
  std::vector<RecordFile*> files_;                 // attached and still alive
  std::vector<std::shared_ptr<Storage>> adopted_;  // of attached files destroyed meanwhile
};

// Finishes what a journal left behind in the data folder, if there is one: every completed
// operation in it is made again, an operation cut short is dropped, and the journal removed.
// Every program calls this at start, holding the folder's lock, before it reads a data file; it
// ends the start-up: a lock that lets readers in between operations (store/folder_lock.h)
// admits them from here. DiskError when this cannot be completed (the journal then stays for the
// next start); DamagedFile when the journal holds something no operation could have written
// (`bounds` empty: only names no installation has and offsets past any file's end are refused).
RecoveryReport RecoverInterruptedOperation(const DataDir& dir, const JournalBounds& bounds = {});
// A till's start, holding the folder's lock: RecoverInterruptedOperation, then the journal its
// operations will write made ahead of them (FolderWrites::BeginJournal).
RecoveryReport StartTill(const DataDir& dir, const JournalBounds& bounds);

}  // namespace shelfward
