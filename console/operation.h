// All-or-nothing writing operations.
//
// Every operation that writes record files (a customer add with its indexes, a stock change with
// its lots, the close of a sale) runs inside one OperationScope:
//
//   RecordFile& a = ...; RecordFile& b = ...;   // every file the operation writes, opened first
//   OperationScope op(inst.dir, {&a, &b});
//   a.Put(...); b.Put(...);                      // the old bytes of each record are kept first
//   op.ReplaceSettingLine("INVOICE.INI", "17");  // a settings file replaced inside the operation
//   op.Commit();                                 // the files are flushed; the operation is done
//
// A scope that ends without Commit (an exception on the way out) puts back the old bytes of
// every record written and every settings file replaced, so the files are exactly as before.
//
// Scopes nest: a scope opened while another one of the same data folder is open joins it (its
// files are added to the outer scope, its Commit does nothing); only the outermost Commit ends
// the operation, and a failure anywhere rolls back the whole of it. "The same data folder" means
// the same DataDir or a copy of it: copies share the open operation.
//
// A file attached to an open operation may be moved (it stays attached) or closed before the
// outermost scope ends (a store opened and dropped inside the close of a sale): its storage stays
// with the operation, flushed at Commit and put back by a rollback.
//
// Files written inside a scope are files of its data folder, opened through its DataDir (the
// journal names them by RecordFile::name()). A scope should not wait for the clerk: the ending
// signals (SIGTERM, SIGHUP, SIGINT) are held while the outermost scope is open and take effect
// when it ends, so an operation always completes or rolls back before the program ends.
//
// The rollback journal
// --------------------
// Before the first change of a record, of a file's length or of a settings file, what it held
// goes to the journal SHELFWARD.JNL in the data folder, and the journal is flushed to the disk
// before the change is made. Commit flushes the record files and removes the journal: its removal
// is the moment the operation is done. A program that starts on a journal left behind (a crash, a
// power cut, a kill) rolls it back first: RecoverInterruptedOperation, which every program calls
// before it reads any data file. A journal is created new for each operation; a scope that finds
// one already in the folder refuses to write.
//
// Format (every number little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       8     "SWJOURNL"
//   8       4     format version, 1
//   12      4     reserved, 0
//   16      ...   entries, one after the other, each:
//     0       1     kind: 'R' old bytes of a record file; 'L' a file's length before the operation;
//                   'S' a settings file's old content; 'A' a settings file that did not exist
//     1       2     length n of the file name
//     3       n     file name in the data folder (a plain name: no folder part)
//     3+n     8     'R': byte offset of the old bytes; 'L': the old length; 'S', 'A': 0
//     11+n    4     length m of the data
//     15+n    m     data: 'R' the old bytes, 'S' the old content, otherwise none
//     15+n+m  4     FNV-1a (32 bits) of the entry's bytes 0 to 15+n+m-1
//
// An entry that ends early or whose check does not match is where a crash cut the journal short:
// it and anything after it are ignored (no change was made on their account). Rolling back applies
// the entries newest first: old bytes written back (only the bytes that differ), files cut to
// their old length, settings files replaced by their old content or removed; then the files are
// flushed and the journal removed. While its operation runs, a replaced settings file's old file
// is kept as NAME.old, so that a rollback on a full disk is a rename; a rollback puts it back
// when it is there and writes the journal's copy otherwise.
//
// Tests: console/fault_injection.h fails or stops the Nth change of any file of the folder, and
// console/fault_test_kit.h runs an operation under every such fault.
#pragma once

#include <signal.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/files.h"

namespace shelfward {

// The journal's name in the data folder.
inline constexpr std::string_view kJournalName = "SHELFWARD.JNL";

class OperationScope {
 public:
  OperationScope(const DataDir& dir, std::initializer_list<RecordFile*> files);
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
  // Not committed: rolls back (an outer scope's rollback covers a joined one).
  ~OperationScope();

  // Adds a file opened after the scope began (before its first write).
  void Attach(RecordFile& file);
  // Replaces a settings file by one CR LF line as DataDir::ReplaceSettingLine does; the old
  // content (or its absence) is kept so a rollback restores it.
  void ReplaceSettingLine(std::string_view name, std::string_view line);
  // Before a rewrite of most of a file (an index sort): keeps the whole file's old bytes in one
  // journal entry, so its records' first writes need no journal writes of their own. The file
  // must be attached.
  void KeepWholeFile(RecordFile& file);
  // Flushes every file written and ends the operation. A failure to flush throws and rolls back.
  void Commit();

  // Called by RecordFile::Write before record `n` of `file` changes, and by WriteRange before
  // records first .. first + records - 1 change (kept in one journal flush).
  void BeforeWrite(RecordFile& file, std::int64_t n);
  void BeforeWriteRange(RecordFile& file, std::int64_t first, std::int64_t records);
  // Records first .. first + count - 1 of an attached file.
  struct RecordRange {
    RecordFile* file;
    std::int64_t first;
    std::int64_t count;
  };
  // Before several records of one or more attached files change: their old bytes go to the
  // journal with one flush for all of them, so their first writes need no journal writes of
  // their own. An operation that knows the records it will write (the customer indexes) calls
  // it once for all of them.
  void KeepRecords(std::initializer_list<RecordRange> ranges);
  void KeepRecords(const std::vector<RecordRange>& ranges);
  // Called by RecordFile when an attached file is moved, and when it is destroyed (or assigned
  // over) before the operation ends: its storage then stays with the scope, so Commit flushes it
  // and a rollback puts its old bytes back.
  void Moved(RecordFile& from, RecordFile& to) noexcept;
  void Adopt(RecordFile& file, std::unique_ptr<Storage> storage) noexcept;

 private:
  struct Entry {
    char kind;
    std::string name;
    std::uint64_t position;
    std::vector<std::uint8_t> data;
  };
  struct Undo {
    Storage* storage;  // 'R' and 'L'; null for settings files
    Entry entry;
  };

  // Appends an entry; `flush` makes it durable at once (else the caller flushes the journal).
  void Journal(Storage* storage, Entry entry, bool flush = true);
  void FlushJournal();
  // BeforeWriteRange without the flush; true when it journalled anything.
  bool KeepRange(RecordFile& file, std::int64_t first, std::int64_t records);
  void RollBack() noexcept;
  void Detach() noexcept;
  void RemoveJournal();

  const DataDir& dir_;
  OperationScope* outer_ = nullptr;  // the scope this one joined, or none
  bool done_ = false;
  bool signals_held_ = false;
  sigset_t old_mask_{};
  std::vector<RecordFile*> files_;                 // attached and still alive
  std::vector<Storage*> storages_;                 // of every file attached
  std::vector<std::unique_ptr<Storage>> adopted_;  // of attached files destroyed meanwhile
  std::unique_ptr<Storage> journal_;
  std::uint64_t journal_end_ = 0;
  bool journal_made_ = false;
  // What the journal already covers: records, whole files, file lengths, settings files.
  std::set<std::pair<const Storage*, std::int64_t>> kept_records_;
  std::set<const Storage*> kept_whole_;
  std::set<const Storage*> kept_length_;
  std::set<std::string> kept_settings_;
  std::set<const Storage*> written_;  // the storages Commit flushes
  std::vector<Undo> undo_;            // in the order journalled
};

// What a start-up rollback did.
struct RecoveryReport {
  bool rolled_back = false;        // a journal was found and rolled back
  std::vector<std::string> files;  // the files it put back, each named once
};

// Rolls back the operation a journal left behind in the data folder, if there is one, so every
// file is exactly as it was before that operation began. Every program calls this at start,
// holding the folder's lock, before it reads a data file. DiskError when the rollback cannot be
// completed (the journal then stays for the next start); DamagedFile when the journal names
// something no operation could have written.
RecoveryReport RecoverInterruptedOperation(const DataDir& dir);

// "an interrupted operation was rolled back; ..." with the files it put back, for a plain report.
std::string RecoveryText(const RecoveryReport& recovery);

}  // namespace shelfward
