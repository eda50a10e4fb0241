/*
 * Carries out a change to several files so that it either completes or leaves no trace. A write
 * first goes through KeepRange, which copies the bytes about to change into the journal and the
 * in-memory undo list; once the journal is flushed, the data may be touched. Commit flushes the
 * data and then deletes the journal, while RollBack walks the undo list backwards. After a crash
 * that list is gone, so RecoverInterruptedOperation rebuilds it from the journal and applies it
 * with the same PutBack and UndoSetting helpers. Joined scopes hold no undo state of their own.
 */
#include "console/operation.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>

#include "console/errors.h"
#include "console/new_file.h"

namespace shelfward {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'S', 'W', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint32_t kVersion = 1;

// Low byte first, whatever the byte order of the machine: 300 in 2 bytes gives 44, 1. Bits above
// the given width are dropped.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Inverse of PutLe. It reads from the highest byte down, so 44, 1 becomes 1, then 1 * 256 + 44 =
// 300. The caller must have checked that all the bytes are there.
std::uint64_t GetLe(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The product wraps modulo 2^32, as the hash requires, which is why `h` is unsigned. Encode and
// ReadJournal must run it over the same span, or each entry would look cut short.
std::uint32_t Fnv1a(const std::uint8_t* p, std::size_t n) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 16777619u;
  }
  return h;
}

// What the clerk can do about a journal that cannot be rolled back.
constexpr const char* kDamagedJournalAdvice =
    "; nothing was rolled back. Copy the data folder somewhere safe, move the journal out of "
    "it, then run setup --check";

bool KnownKind(char k) { return k == 'R' || k == 'L' || k == 'S' || k == 'A'; }

// A name the journal may hold: a file directly in the data folder.
bool PlainName(std::string_view name) {
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end at it and
  // look for the slash alone.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::vector<std::uint8_t> Header() {
  std::vector<std::uint8_t> h(kMagic.begin(), kMagic.end());
  PutLe(h, kVersion, 4);
  PutLe(h, 0, 4);
  return h;
}

std::string ReadWhole(const DataDir& dir, std::string_view name) {
  std::ifstream in(dir.PathOf(name), std::ios::binary);
  if (!in) throw DiskError("cannot read " + std::string(name));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DiskError("cannot read " + std::string(name));
  return content;
}

// Writes `old` back at `position`, only the span of bytes that differ from what is there now: a
// change cut short (a size limit, a full disk) then needs no write past the point it reached.
void PutBack(Storage& s, std::uint64_t position, const std::vector<std::uint8_t>& old) {
  // An empty entry has nothing to restore, and leaving here keeps a zero-length span away from the
  // storage.
  if (old.empty()) return;
  std::vector<std::uint8_t> now(old.size());
  std::uint64_t size = s.Size();
  // How many of the old bytes the file can still supply for comparison: 0 when it now ends at or
  // before `position`, fewer than old.size() when it ends inside the span.
  std::size_t have =
      position >= size
          ? 0
          : static_cast<std::size_t>(std::min<std::uint64_t>(size - position, old.size()));
  if (have > 0) s.ReadAt(position, std::span(now.data(), have));
  std::size_t first = 0;
  while (first < have && now[first] == old[first]) ++first;
  if (first == old.size()) return;
  // The tail is trimmed only while `last` lies within the bytes read; if the file is now shorter,
  // everything up to the old end is written. Old "bbbb" over a present "bBBb" gives first = 1 and
  // last = 3, so two bytes go to position + 1.
  std::size_t last = old.size();
  while (last > first && last <= have && now[last - 1] == old[last - 1]) --last;
  s.WriteAt(position + first, std::span(old.data() + first, last - first));
}

struct ParsedEntry {
  char kind;
  std::string name;
  std::uint64_t position;
  std::vector<std::uint8_t> data;
};

// The entries of a journal up to the first one a crash cut short.
std::vector<ParsedEntry> ReadJournal(Storage& journal) {
  // Each length is checked before the bytes it covers are read, so a torn entry ends the loop
  // instead of reading past the buffer. An entry takes 19 + n + m bytes: with the name "A.DAT" and
  // 4 old bytes that is 28, so a second entry begins at 16 + 28 = 44.
  std::vector<ParsedEntry> entries;
  const std::uint64_t size = journal.Size();
  if (size < kHeaderSize) return entries;  // cut before its header was complete: no change made
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  journal.ReadAt(0, bytes);
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) || GetLe(&bytes[8], 4) != kVersion)
    throw DamagedFile(std::string(kJournalName) + " is not a journal this program wrote" +
                      kDamagedJournalAdvice);
  std::size_t at = kHeaderSize;
  for (;;) {
    const std::uint8_t* p = bytes.data() + at;
    std::size_t left = bytes.size() - at;
    if (left < 3) break;
    std::size_t n = static_cast<std::size_t>(GetLe(p + 1, 2));
    if (left < 15 + n) break;
    std::size_t m = static_cast<std::size_t>(GetLe(p + 11 + n, 4));
    // The check above guarantees that the subtraction cannot go below zero. The 4 is the checksum
    // behind the data.
    if (left - 15 - n < m + 4) break;
    if (GetLe(p + 15 + n + m, 4) != Fnv1a(p, 15 + n + m)) break;
    ParsedEntry e{static_cast<char>(p[0]), std::string(reinterpret_cast<const char*>(p + 3), n),
                  GetLe(p + 3 + n, 8), std::vector<std::uint8_t>(p + 15 + n, p + 15 + n + m)};
    // The checksum matched, so this is not a torn write but an entry that must not be acted on.
    // Throwing here, before the caller has applied anything, leaves the data files untouched.
    if (!KnownKind(e.kind) || !PlainName(e.name))
      throw DamagedFile(std::string(kJournalName) + " holds an entry no operation writes" +
                        kDamagedJournalAdvice);
    entries.push_back(std::move(e));
    at += 19 + n + m;
  }
  return entries;
}

std::vector<std::uint8_t> Encode(char kind, std::string_view name, std::uint64_t position,
                                 std::span<const std::uint8_t> data) {
  // The field order and widths must stay in step with the offsets ReadJournal uses.
  std::vector<std::uint8_t> out;
  out.reserve(19 + name.size() + data.size());
  out.push_back(static_cast<std::uint8_t>(kind));
  PutLe(out, name.size(), 2);
  out.insert(out.end(), name.begin(), name.end());
  PutLe(out, position, 8);
  PutLe(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  // The hash is worked out before PutLe appends anything, so it covers the whole entry except
  // itself.
  PutLe(out, Fnv1a(out.data(), out.size()), 4);
  return out;
}

// A settings file's entry undone. 'S': the old file itself comes back when it is still kept under
// its ".old" name (so no room is needed on a full disk), otherwise its old content from the
// journal; 'A': the file did not exist and is removed.
void UndoSetting(const DataDir& dir, char kind, const std::string& name,
                 const std::vector<std::uint8_t>& data) {
  // Can be repeated: once the old file has been renamed back, a second run finds no ".old", sees
  // that the content already matches and writes nothing. A recovery that was itself interrupted
  // can therefore start over.
  FileSystem& fs = dir.files();
  fs.Remove(dir.PathOf(name + ".new"));
  if (kind == 'S') {
    if (dir.Exists(name + ".old")) {
      // Commit deletes the ".old" files before the journal, so a stop between the two leaves only
      // the journal's copy, which the next branch uses.
      fs.Rename(dir.PathOf(name + ".old"), dir.PathOf(name));
    } else if (!dir.Exists(name) || ReadWhole(dir, name) != std::string(data.begin(), data.end())) {
      dir.ReplaceWhole(name, std::string(data.begin(), data.end()));
    }
  } else {
    fs.Remove(dir.PathOf(name));
  }
  // The renames and removals above change the folder, so the folder is flushed for them to survive
  // a power cut.
  fs.SyncFolder(dir.root());
}

}  // namespace

OperationScope::OperationScope(const DataDir& dir, std::initializer_list<RecordFile*> files)
    : dir_(dir) {
  // A reference to the slot itself, so that assigning to it registers this scope for every copy of
  // the DataDir. A joined scope never registers, so `outer_` points straight at the outermost
  // scope however deep the nesting.
  OperationScope*& active = dir_.ActiveScope();
  if (active != nullptr) {
    outer_ = active;
  } else {
    active = this;
  }
  try {
    for (RecordFile* f : files) Attach(*f);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so files already attached
    // and the active slot must be released here. A joined scope leaves the outer one's state
    // alone.
    if (outer_ == nullptr) Detach();
    throw;
  }
  if (outer_ == nullptr) {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, sig);
    // The mask applies to the calling thread. The previous mask is saved and later put back as it
    // was, so signals the caller had already blocked stay blocked.
    signals_held_ = pthread_sigmask(SIG_BLOCK, &ending, &old_mask_) == 0;
  }
}

OperationScope::~OperationScope() {
  // A joined scope that ends without Commit undoes nothing by itself; the exception that ended it
  // has to reach the outer scope for a rollback to happen.
  if (outer_ != nullptr || done_) return;
  RollBack();
  Detach();
}

void OperationScope::Attach(RecordFile& file) {
  if (outer_ != nullptr) {
    outer_->Attach(file);
    return;
  }
  // Attaching the same file twice is harmless. The storage list is checked separately, so each
  // storage is flushed once.
  if (file.scope() == this) return;
  if (file.scope() != nullptr)
    throw DiskError(file.name() + " is already part of another operation");
  file.SetScope(this);
  files_.push_back(&file);
  if (std::find(storages_.begin(), storages_.end(), &file.storage()) == storages_.end())
    storages_.push_back(&file.storage());
}

void OperationScope::Moved(RecordFile& from, RecordFile& to) noexcept {
  // Only the RecordFile's address changes. The undo list and the kept sets refer to the Storage
  // and need no update.
  std::replace(files_.begin(), files_.end(), &from, &to);
}

void OperationScope::Adopt(RecordFile& file, std::unique_ptr<Storage> storage) noexcept {
  // The RecordFile is about to go, so neither RollBack nor Detach may reach it through files_.
  // Moving the unique_ptr does not move the Storage, so the raw pointers in storages_, undo_ and
  // the sets stay valid until Detach.
  files_.erase(std::remove(files_.begin(), files_.end(), &file), files_.end());
  if (storage) adopted_.push_back(std::move(storage));
}

void OperationScope::Journal(Storage* storage, Entry entry, bool flush) {
  // Made at the first entry, so an operation that changes nothing leaves the disk alone.
  if (!journal_made_) {
    if (dir_.Exists(kJournalName))
      throw DiskError(
          "the journal of an interrupted operation is still in the data folder; "
          "start the program again to roll it back");
    journal_ = dir_.files().Open(dir_.PathOf(kJournalName), true);
    // Set before the header is written: if that write fails, RemoveJournal still knows there is a
    // file to delete.
    journal_made_ = true;
    std::vector<std::uint8_t> header = Header();
    journal_->WriteAt(0, header);
    journal_end_ = header.size();
    // The file's content and its name in the folder are flushed separately; without the second
    // flush a power cut could lose the journal although its bytes had reached the disk.
    journal_->Sync();
    dir_.files().SyncFolder(dir_.root());
  }
  // Encoded before `entry` is moved into the undo list. The end advances only after the write
  // succeeded, so a failed entry is not counted.
  std::vector<std::uint8_t> bytes = Encode(entry.kind, entry.name, entry.position, entry.data);
  journal_->WriteAt(journal_end_, bytes);
  journal_end_ += bytes.size();
  // In the undo list before the flush: a rollback after a failed flush puts back what the entry
  // covers, which is still unchanged and so written back as it is.
  undo_.push_back({storage, std::move(entry)});
  if (flush) FlushJournal();
}

void OperationScope::FlushJournal() { journal_->Sync(); }

// One record is a range of length 1.
void OperationScope::BeforeWrite(RecordFile& file, std::int64_t n) { BeforeWriteRange(file, n, 1); }

void OperationScope::BeforeWriteRange(RecordFile& file, std::int64_t first, std::int64_t records) {
  if (outer_ != nullptr) {
    outer_->BeforeWriteRange(file, first, records);
    return;
  }
  if (KeepRange(file, first, records)) FlushJournal();
}

void OperationScope::KeepRecords(std::initializer_list<RecordRange> ranges) {
  KeepRecords(std::vector<RecordRange>(ranges));
}

void OperationScope::KeepRecords(const std::vector<RecordRange>& ranges) {
  if (outer_ != nullptr) {
    outer_->KeepRecords(ranges);
    return;
  }
  // KeepRange stands first in the `||` so that it runs for every range; the other way round, the
  // first journalled range would make the rest be skipped.
  bool journalled = false;
  for (const RecordRange& r : ranges)
    journalled = KeepRange(*r.file, r.first, r.count) || journalled;
  if (journalled) FlushJournal();
}

// Example with 3 records of 4 bytes and a write of records 2 to 4: the range passes the end, so
// 'L' keeps the length 12; records 2 and 3 go into one 'R' entry of 8 bytes at offset (2 - 1) * 4
// = 4; record 4 has no old bytes and is only marked as kept.
bool OperationScope::KeepRange(RecordFile& file, std::int64_t first, std::int64_t records) {
  Storage* storage = &file.storage();
  // Noted even when nothing needs journalling, since the caller is about to write and Commit must
  // flush this storage.
  written_.insert(storage);
  // KeepWholeFile has already journalled the length as well, so growth needs no entry here either.
  if (kept_whole_.count(storage) != 0) return false;
  const std::int64_t count = file.Count();
  const std::size_t length = file.RecordLength();
  bool journalled = false;
  // Records past the end (an editor's growing file): the old length comes back.
  if (first + records - 1 > count && kept_length_.count(storage) == 0) {
    Journal(storage, {'L', file.name(), storage->Size(), {}}, false);
    kept_length_.insert(storage);
    journalled = true;
  }
  // Each run of records not yet kept: their old bytes in one entry.
  const std::int64_t last = std::min(first + records - 1, count);
  // Only the first state of a record counts; journalling it again would store bytes this operation
  // wrote. With record 2 already kept, a write of 1 to 3 makes two entries, one for record 1 and
  // one for record 3.
  for (std::int64_t n = first; n <= last;) {
    if (kept_records_.count({storage, n}) != 0) {
      ++n;
      continue;
    }
    std::int64_t end = n;
    while (end + 1 <= last && kept_records_.count({storage, end + 1}) == 0) ++end;
    std::vector<std::uint8_t> old(static_cast<std::size_t>(end - n + 1) * length);
    file.ReadRange(n, old);
    Journal(storage, {'R', file.name(), static_cast<std::uint64_t>(n - 1) * length, std::move(old)},
            false);
    journalled = true;
    for (std::int64_t k = n; k <= end; ++k) kept_records_.insert({storage, k});
    n = end + 1;
  }
  // New records are marked too. Once written they lie inside the file, and a second write would
  // otherwise journal this operation's own bytes.
  for (std::int64_t n = std::max(first, count + 1); n < first + records; ++n)
    kept_records_.insert({storage, n});
  return journalled;
}

void OperationScope::KeepWholeFile(RecordFile& file) {
  if (outer_ != nullptr) {
    outer_->KeepWholeFile(file);
    return;
  }
  if (file.scope() != this) throw DiskError(file.name() + " is not part of this operation");
  Storage* storage = &file.storage();
  if (kept_whole_.count(storage) != 0) return;
  // Taken as the file stands now, even if some records have already changed. That is still right,
  // because a rollback applies this newer entry first and the older entries for those records
  // after it.
  std::vector<std::uint8_t> old(static_cast<std::size_t>(storage->Size()));
  if (!old.empty()) storage->ReadAt(0, old);
  if (kept_length_.count(storage) == 0) {
    Journal(storage, {'L', file.name(), old.size(), {}}, false);
    kept_length_.insert(storage);
  }
  // This call flushes the journal, which also covers the unflushed 'L' entry before it. It is made
  // for an empty file too, where PutBack later finds nothing to do.
  Journal(storage, {'R', file.name(), 0, std::move(old)});
  kept_whole_.insert(storage);
}

void OperationScope::ReplaceSettingLine(std::string_view name, std::string_view line) {
  if (outer_ != nullptr) {
    outer_->ReplaceSettingLine(name, line);
    return;
  }
  std::string key(name);
  // Only the first replacement of a setting journals it; later ones go straight to the DataDir, as
  // the original content is already kept.
  if (kept_settings_.count(key) == 0) {
    if (dir_.Exists(name)) {
      std::string content = ReadWhole(dir_, name);
      // A NAME.old of no live operation would be taken for this one's by a rollback.
      if (dir_.Exists(key + ".old")) dir_.files().Remove(dir_.PathOf(key + ".old"));
      Journal(nullptr, {'S', key, 0, {content.begin(), content.end()}});
      // The old file stays as NAME.old until the operation is done: a rollback puts it back by
      // a rename, which needs no room on a full disk.
      NewFile file(dir_, key);
      // The new content is written before the old file is renamed, so a full disk at this point
      // finds the setting still under its own name.
      file.Write(std::string(line) + "\r\n");
      dir_.files().Rename(dir_.PathOf(key), dir_.PathOf(key + ".old"));
      file.Commit(NewFile::Existing::Replace);
      kept_settings_.insert(key);
      return;
    }
    Journal(nullptr, {'A', key, 0, {}});
    kept_settings_.insert(key);
  }
  dir_.ReplaceSettingLine(name, line);
}

void OperationScope::RemoveJournal() {
  if (!journal_made_) return;
  // The handle is closed before the file is deleted, and the folder flush makes the deletion
  // itself last.
  journal_.reset();
  dir_.files().Remove(dir_.PathOf(kJournalName));
  dir_.files().SyncFolder(dir_.root());
  journal_made_ = false;
}

void OperationScope::Commit() {
  if (outer_ != nullptr || done_) return;
  // The order matters: the journal may go only when the data is on the disk, or a crash in between
  // would leave half-written files and nothing to restore them from.
  try {
    // Only the files written have anything to flush.
    for (Storage* f : storages_)
      if (written_.count(f) != 0) f->Sync();
    for (const Undo& u : undo_)
      if (u.entry.kind == 'S') dir_.files().Remove(dir_.PathOf(u.entry.name + ".old"));
    RemoveJournal();
  } catch (...) {
    // done_ keeps the destructor from rolling back a second time.
    RollBack();
    Detach();
    done_ = true;
    throw;
  }
  Detach();
  done_ = true;
}

void OperationScope::RollBack() noexcept {
  // Each step has its own try, so one failure does not stop the remaining files from being
  // restored. It only clears `whole`, which leaves the journal in place.
  bool whole = true;
  // Newest first: a file's old length comes back after the old bytes of its records.
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    const Entry& e = it->entry;
    try {
      if (e.kind == 'R') {
        PutBack(*it->storage, e.position, e.data);
      } else if (e.kind == 'L') {
        if (it->storage->Size() != e.position) it->storage->Truncate(e.position);
      } else {
        UndoSetting(dir_, e.kind, e.name, e.data);
      }
    } catch (...) {
      whole = false;
    }
  }
  for (Storage* f : storages_) {
    try {
      f->Sync();
    } catch (...) {
      whole = false;
    }
  }
  for (RecordFile* f : files_) {
    try {
      // A rollback may have shortened the file, so each RecordFile still open has to take its
      // record count anew.
      f->Recount();
    } catch (...) {
    }
  }
  // A rollback that could not be completed leaves the journal for the next start.
  if (whole) {
    try {
      // If the removal fails, the next start applies the same entries again; bytes and lengths
      // already restored are then left as they are.
      RemoveJournal();
    } catch (...) {
    }
  }
  journal_.reset();
}

void OperationScope::Detach() noexcept {
  // Runs after Commit or RollBack, since it drops the lists they work from and closes the adopted
  // storages. The signal mask comes last: a pending signal may end the program right there.
  for (RecordFile* f : files_) f->SetScope(nullptr);
  files_.clear();
  storages_.clear();
  adopted_.clear();
  if (dir_.ActiveScope() == this) dir_.ActiveScope() = nullptr;
  // A SIGTERM or SIGHUP that came during the operation ends the program now.
  if (signals_held_) {
    signals_held_ = false;
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
}

RecoveryReport RecoverInterruptedOperation(const DataDir& dir) {
  RecoveryReport report;
  if (!dir.Exists(kJournalName)) return report;
  // Read in full and closed before anything is restored, so a journal that ReadJournal refuses
  // changes no file.
  std::vector<ParsedEntry> entries;
  {
    std::unique_ptr<Storage> journal = dir.files().Open(dir.PathOf(kJournalName), false);
    entries = ReadJournal(*journal);
  }
  // Each file is opened once, at its first entry, and stays open so that one flush at the end
  // covers all its entries.
  std::map<std::string, std::unique_ptr<Storage>> open;
  auto storage = [&](const std::string& name) -> Storage& {
    auto it = open.find(name);
    if (it == open.end()) it = open.emplace(name, dir.files().Open(dir.PathOf(name), false)).first;
    return *it->second;
  };
  // Unlike RollBack, errors are let through. The journal is deleted only after the last flush, so
  // leaving early keeps it for another try.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->kind == 'R') {
      PutBack(storage(it->name), it->position, it->data);
    } else if (it->kind == 'L') {
      Storage& s = storage(it->name);
      if (s.Size() != it->position) s.Truncate(it->position);
    } else {
      UndoSetting(dir, it->kind, it->name, it->data);
    }
    if (std::find(report.files.begin(), report.files.end(), it->name) == report.files.end())
      report.files.push_back(it->name);
  }
  for (auto& [name, s] : open) s->Sync();
  open.clear();
  dir.Remove(kJournalName);
  report.rolled_back = true;
  return report;
}

std::string RecoveryText(const RecoveryReport& recovery) {
  std::string text =
      "an interrupted operation was rolled back; these files are again as they were before it "
      "began:";
  // Names follow in the order they were restored, as in "began: TAX.INI B.DAT A.DAT".
  for (const std::string& name : recovery.files) text += " " + name;
  return text;
}

}  // namespace shelfward
