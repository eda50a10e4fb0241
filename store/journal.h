// The journal
// -----------
// While an operation runs, its writes stay in memory (every read through the folder's record
// files and settings sees them). Commit appends what the operation writes - the new bytes of
// every run of records, the new content of every settings file - to the journal SHELFWARD.JNL in
// the data folder, closed by a commit entry, and flushes the journal once: that flush is the
// moment the operation is done. Only then are the files themselves written, without a flush of
// their own. Should writing them fail, the old bytes (read before) are put back and the
// operation's entries cut from the journal again, so a failed operation leaves the files as they
// were. A new journal's header is flushed (and the folder's entry for it) before its first
// entries are written, so that a power cut never leaves entries behind a header the disk lost.
//
// A till makes its journal as it starts (StartTill, store/operation.h), before its first operation.
// The journal stays while the program runs and collects the operations that follow; it is
// written ahead in zeros (in steps, store/journal_format.h), so that an operation's flush only
// rewrites bytes the file already holds (the zeros are no entry and end the reading). A checkpoint
// flushes every file the journalled operations wrote, then removes the journal - when the program
// gives up its folder (FolderLock) and before anything writes the folder outside an operation - or,
// when the operations have filled what it holds ahead, starts it over at its beginning with the
// next generation, whose number every entry's check includes, so that the old entries behind
// the new ones end the reading. A program that starts on a journal
// left behind (a crash, a power cut, a kill) first makes again every operation in it that has
// its commit entry and ignores the rest (an operation cut short by the crash had written
// nothing): RecoverInterruptedOperation, which every program calls before it reads a data file.
// A journal of an earlier program found by an operation's commit is never written to. A
// reader beside the running program (setup's check, export, backup) finds its live journal and
// leaves it alone: every operation in it is in the files already, between two operations.
//
// Its format: store/journal_format.h.
//
// An entry that ends early or whose check does not match is where a crash cut the journal short:
// it and anything after it are ignored. An entry with a valid check that no operation could
// have written (a file that is no file of the installation, bytes past the most its file may
// hold, a commit counting entries that are not there) makes the journal damaged: nothing is
// written. A journal of nothing but zeros (its first page lost by a power cut before its first
// flush completed) holds no operation and is removed. Making an operation again writes only the
// bytes that differ from what the file holds.
//
// Once the journal's flush holds an operation's commit entry, the operation is done unless a
// durable cut takes it out again. Should writing its files fail, the old bytes are put back and
// flushed and its entries cut; if either of those fails, the operation is done and its files are
// written forward from what it holds, once more; should that fail too, it stays in the journal,
// every read sees it, and it is completed when the program gives up its folder or, failing
// that, at the next start (Commit returns Completion::FromJournal).
//
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/files.h"
#include "store/journal_format.h"

namespace shelfward {

using Pieces = std::vector<std::span<const std::uint8_t>>;

struct ParsedEntry {
  char kind;
  std::string name;
  std::uint64_t position;
  std::vector<std::uint8_t> data;
};

struct ParsedJournal {
  std::uint32_t generation = 0;
  std::vector<ParsedEntry> entries;  // up to the first one a crash cut short
  bool zeros = false;                // no header, nothing but zeros
};

// The journal's header of a generation.
std::vector<std::uint8_t> JournalHeader(std::uint32_t generation);
// JournalCheck over bytes that come in pieces: each piece is added in order, and the value is
// JournalCheck of them all joined, however they were cut.
class JournalChecker {
 public:
  explicit JournalChecker(std::uint32_t generation, std::uint32_t version = kJournalVersion);
  void Add(std::span<const std::uint8_t> bytes);
  std::uint32_t Value() const;

 private:
  // Word `words_` into its lane.
  void Step(std::uint64_t w);

  std::array<std::uint64_t, 4> h_{};
  std::size_t lanes_;
  std::uint64_t words_ = 0;  // whole words taken so far
  std::uint64_t count_ = 0;
  std::array<std::uint8_t, 8> tail_{};  // the bytes of a word not yet complete
  std::size_t tail_size_ = 0;
};

// An operation's journal entries, one after the other, as the pieces they are written from: the
// heads and checks in a buffer of their own, the data where the caller holds it (it must stay
// there until the entries are written). Cleared and used again, the buffer keeps its room.
class JournalEntries {
 public:
  void Clear();
  // Appends one entry: its head, the data pieces in order, its check.
  void Add(std::uint32_t generation, char kind, std::string_view name, std::uint64_t position,
           const Pieces& data);
  // The bytes of the entries so far.
  std::uint64_t Size() const { return size_; }
  // Their pieces in order (valid until the next Add or Clear).
  void SpansInto(Pieces& out) const;

 private:
  struct Piece {
    const std::uint8_t* data;  // null: own_ from own_at
    std::size_t size;
    std::size_t own_at;
  };
  // The bytes of own_ from `from` on, a piece.
  void Own(std::size_t from);

  std::vector<std::uint8_t> own_;
  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
};
std::span<const std::uint8_t> BytesOf(std::string_view text);

// The files a journal may name and the most bytes each may hold (none: no file of the
// installation). A journal naming anything else was written by no operation of these programs.
using JournalBounds = std::function<std::optional<std::uint64_t>(std::string_view name)>;

// What a start-up recovery did.
struct RecoveryReport {
  // An operation that had not completed was found and dropped; the files are as they were
  // before it began.
  bool rolled_back = false;
  std::vector<std::string> files;  // the files of that operation, each named once
  // Completed operations whose writes might not all have reached the disk were made again.
  bool completed = false;
  // The journal held nothing but zeros (no operation) and was removed.
  bool zeros_removed = false;
};

// "an interrupted operation was rolled back; ..." with the files it names, for a plain report.
std::string RecoveryText(const RecoveryReport& recovery);
// The line a start reports about a journal of zeros it removed.
std::string ZerosRemovedText();

// The entries of a journal up to the first one a crash cut short. DamagedFile for an entry no
// operation could have written (checked against `bounds` when given).
ParsedJournal ReadJournal(Storage& journal, const JournalBounds& bounds);
// Whether the folder's journal holds an operation: false when there is none, and for a journal
// of a whole header and no entry (a till's own, made as it started and left by a kill before its
// first change; or one whose first operation was cut short before its flush), beside which the
// files are complete. A journal that cannot be read, or is no journal, counts as holding one.
bool JournalHoldsOperation(const DataDir& dir);
// Makes again every operation of `journal` that has its commit entry, in order; the entries after
// the last commit entry belong to an operation that had written nothing yet (named in `report`).
void FinishJournal(const DataDir& dir, const ParsedJournal& journal, RecoveryReport& report);

// Writing what a journal holds: `bytes` at `position`, only the span that differs from what is
// there now; a settings file replaced through its ".new" sibling (WriteSibling writes that
// sibling and returns its path; `flush` makes it durable before the rename); a whole file read.
void WriteWhereDiffers(Storage& s, std::uint64_t position, std::span<const std::uint8_t> bytes);
std::filesystem::path WriteSibling(FileSystem& fs, const std::filesystem::path& path,
                                   std::string_view content, bool flush);
void WriteSettingFile(FileSystem& fs, const std::filesystem::path& path, std::string_view content,
                      bool flush);
std::string ReadWhole(const std::filesystem::path& path);

}  // namespace shelfward
