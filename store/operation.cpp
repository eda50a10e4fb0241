#include "store/operation.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "store/journal_format.h"
#include "store/record_backend.h"
#include "values/errors.h"

namespace shelfward {

namespace {

// What the journal holds ahead once `end` bytes of entries are in it: the next whole step, or
// twice what it held before while it is small (by a megabyte at most), so that it grows in few
// steps.
std::uint64_t JournalAheadFor(std::uint64_t end) {
  const std::uint64_t step = (end / kJournalAhead + 1) * kJournalAhead;
  constexpr std::uint64_t kMostGrowth = std::uint64_t{1} << 20;
  return end <= kJournalStartOver
             ? std::max(step, std::min({2 * end, end + kMostGrowth, kJournalStartOver}))
             : step;
}

}  // namespace

// --- The folder's writing state --------------------------------------------------------------

// Readers kept out while the files are written; let in again when the outermost such guard
// ends, unless an operation was left to the journal (then they are told the files are not the
// committed state) or a write outside an operation keeps them out until the next one ends.
class FolderWrites::GateClosed {
 public:
  explicit GateClosed(FolderWrites& writes) : writes_(writes) {
    if (writes_.gate == nullptr) return;
    writes_.gate->Close();
    ++writes_.gate_holds_;
  }
  ~GateClosed() {
    ReaderGate* gate = writes_.gate;
    if (gate == nullptr || writes_.gate_holds_ == 0 || --writes_.gate_holds_ > 0) return;
    if (writes_.Unfinished()) {
      gate->MarkUnfinished();
    } else if (!writes_.gate_kept_closed_) {
      gate->Open();
    }
  }
  GateClosed(const GateClosed&) = delete;
  GateClosed& operator=(const GateClosed&) = delete;

 private:
  FolderWrites& writes_;
};

FolderWrites::~FolderWrites() {
  try {
    FinalCheckpoint();
  } catch (...) {
  }
}

void FolderWrites::ReadThrough(const std::string& name, Storage& storage, std::uint64_t offset,
                               std::span<std::uint8_t> out, bool of_folder) const {
  const Held& h = held_.at(name);
  const std::uint64_t end = offset + out.size();
  std::size_t stored = 0;
  if (offset < h.base_size) {
    stored = static_cast<std::size_t>(std::min(end, h.base_size) - offset);
    ReadStored(name, storage, offset, out.first(stored), of_folder);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(stored), out.end(), std::uint8_t{0});
  auto it = h.extents.upper_bound(offset);
  if (it != h.extents.begin()) --it;
  for (; it != h.extents.end() && it->first < end; ++it) {
    const std::uint64_t extent_end = it->first + it->second.size();
    if (extent_end <= offset) continue;
    const std::uint64_t from = std::max(offset, it->first);
    const std::uint64_t to = std::min(end, extent_end);
    std::memcpy(out.data() + (from - offset), it->second.data() + (from - it->first), to - from);
  }
}

void FolderWrites::ReadStored(const std::string& name, Storage& storage, std::uint64_t offset,
                              std::span<std::uint8_t> out, bool of_folder) const {
  if (of_folder) {
    if (const std::optional<std::uint64_t> mark = FolderMark(name)) {
      kept_.Read(name, *mark, storage, offset, out);
      return;
    }
  }
  storage.ReadAt(offset, out);
}

std::uint64_t FolderWrites::HeldEnd(const std::string& name) const {
  if (held_.empty()) return 0;
  auto it = held_.find(name);
  if (it == held_.end() || it->second.extents.empty()) return 0;
  const auto& last = *it->second.extents.rbegin();
  return last.first + last.second.size();
}

const std::string* FolderWrites::HeldSetting(std::string_view name) const {
  if (settings_.empty()) return nullptr;
  auto it = settings_.find(name);
  return it == settings_.end() ? nullptr : &it->second.content;
}

void FolderWrites::Hold(const std::string& name, const std::shared_ptr<Storage>& storage,
                        bool of_folder, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  auto [slot, fresh] = held_.try_emplace(name);
  Held& h = slot->second;
  if (fresh) {
    try {
      const std::optional<std::uint64_t> mark = of_folder ? FolderMark(name) : std::nullopt;
      h.base_size = mark ? kept_.Size(name, *mark, *storage) : storage->Size();
    } catch (...) {
      held_.erase(slot);
      throw;
    }
    h.storage = storage.get();
    h.owner = storage;
    h.of_folder = of_folder;
  }
  ++h.writes;
  auto& extents = h.extents;
  const std::uint64_t end = offset + bytes.size();
  // The extents the write overlaps: the one it starts in, and every one starting before its end.
  auto first = extents.upper_bound(offset);
  if (first != extents.begin() &&
      std::prev(first)->first + std::prev(first)->second.size() > offset)
    --first;
  auto last = first;
  std::uint64_t lo = offset;
  std::uint64_t hi = end;
  while (last != extents.end() && last->first < end) {
    lo = std::min(lo, last->first);
    hi = std::max(hi, last->first + last->second.size());
    ++last;
  }
  if (first != last && std::next(first) == last && lo == first->first &&
      hi == first->first + first->second.size()) {
    // A record written again: in place.
    std::memcpy(first->second.data() + (offset - lo), bytes.data(), bytes.size());
    return;
  }
  std::vector<std::uint8_t> merged = TakeBuffer(static_cast<std::size_t>(hi - lo));
  for (auto k = first; k != last; ++k)
    std::memcpy(merged.data() + (k->first - lo), k->second.data(), k->second.size());
  std::memcpy(merged.data() + (offset - lo), bytes.data(), bytes.size());
  for (auto k = first; k != last; ++k) GiveBack(k->second);
  extents.erase(first, last);
  extents.emplace(lo, std::move(merged));
}

// The old bytes' buffers kept for the next operation once it is over.
struct FolderWrites::OldBytesGivenBack {
  const FolderWrites& writes;
  OldBytes& old;
  ~OldBytesGivenBack() {
    for (OldBytes::Record& record : old.records) writes.GiveBack(record.bytes);
  }
};

std::vector<std::uint8_t> FolderWrites::TakeBuffer(std::size_t size) const {
  std::vector<std::uint8_t> buffer;
  if (size >= kSpareBytes) {
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
      if (it->capacity() < size) continue;
      buffer = std::move(*it);
      spare_.erase(it);
      break;
    }
  }
  buffer.assign(size, 0);
  return buffer;
}

void FolderWrites::GiveBack(std::vector<std::uint8_t>& buffer) const noexcept {
  if (buffer.capacity() < kSpareBytes) return;
  try {
    if (spare_.size() >= kMostSpares) spare_.erase(spare_.begin());
    spare_.push_back(std::move(buffer));
  } catch (...) {
    // Not kept: freed as before.
  }
}

void FolderWrites::GiveBackHeld(std::map<std::string, Held>& held) const noexcept {
  for (auto& [name, h] : held)
    for (auto& [offset, bytes] : h.extents) GiveBack(bytes);
}

void FolderWrites::HoldSetting(const DataDir& dir, std::string_view name, std::string content) {
  auto it = settings_.find(name);
  if (it != settings_.end()) {
    it->second.content = std::move(content);
    return;
  }
  const bool existed = dir.Exists(name);
  settings_.emplace(std::string(name), SettingChange{std::move(content), existed});
}

void FolderWrites::DropHeld() noexcept {
  if (later_) {
    held_ = later_held_;
    settings_ = later_settings_;
  } else if (must_finish_) {
    held_ = unfinished_held_;
    settings_ = unfinished_settings_;
  } else {
    GiveBackHeld(held_);
    held_.clear();
    settings_.clear();
    later_files_.clear();
  }
}

DataDir FolderWrites::OwnDir() const {
  DataDir dir(root_);
  dir.SetFileSystem(journal_fs_);
  return dir;
}

void FolderWrites::MakeLaterSteps() {
  if (!later_) return;
  journal_->Sync();
  if (folder_unflushed_) {
    journal_fs_->SyncFolder(root_);
    folder_unflushed_ = false;
  }
  const DataDir dir = OwnDir();
  held_ = later_held_;
  settings_ = later_settings_;
  later_ = false;
  later_held_.clear();
  later_settings_.clear();
  try {
    OldBytes old;
    const OldBytesGivenBack give_back{*this, old};
    try {
      old = ReadOldBytes(dir);
    } catch (...) {
      CutJournal(later_start_, journal_end_);
      throw;
    }
    if (!MakeHeld(dir, later_start_, old)) return;
  } catch (...) {
    // Not read: cut from the journal, the steps are dropped, whole.
    DropHeld();
    ForgetMarks();
    throw;
  }
  Made();
}

bool FolderWrites::CommitHeld(const DataDir& dir, bool later) {
  if (must_finish_)
    throw DiskError(
        "the files of an earlier operation could not all be written; it is kept in the journal "
        "and completed when the program ends or at its next start; end the program and start it "
        "again");
  if (backend) {
    // The back end's transaction replaces the journal: what is held is written and committed
    // in it, or none of it is (a step for later is made at once).
    std::vector<RecordBackend::HeldWrite> writes;
    for (const auto& [name, h] : held_)
      for (const auto& [offset, bytes] : h.extents) writes.push_back({name, offset, bytes});
    std::vector<RecordBackend::HeldSetting> settings;
    for (const auto& [name, s] : settings_) settings.push_back({name, s.content});
    backend->Commit(writes, settings, /*flush_now=*/!later);  // database back end: see there
    CountCommitted();
    held_.clear();
    settings_.clear();
    return true;
  }
  if (held_.empty() && settings_.empty()) return true;
  // A step for later writes only the journal; anything else writes the files, readers kept out.
  std::optional<GateClosed> gate_closed;
  if (!later) {
    gate_closed.emplace(*this);
    gate_kept_closed_ = false;  // its end lets readers in again
  }
  if (journal_damaged_) {
    if (later_)
      throw DiskError("the journal could not be written; end the program and start it again");
    Checkpoint(/*remove=*/false);
  }
  // The entries: one for each run of neighbouring extents, one for each settings file, the end.
  struct Run {
    const std::string* name;
    std::uint64_t offset;
    Pieces pieces;
  };
  std::vector<Run> runs;
  std::uint64_t needed = kJournalEntryOverhead;
  for (const auto& [name, h] : held_) {
    for (auto it = h.extents.begin(); it != h.extents.end();) {
      Run run{&name, it->first, {}};
      std::uint64_t next = it->first;
      for (; it != h.extents.end() && it->first == next; ++it) {
        run.pieces.emplace_back(it->second);
        next += it->second.size();
      }
      needed += kJournalEntryOverhead + name.size() + (next - run.offset);
      runs.push_back(std::move(run));
    }
  }
  for (const auto& [name, s] : settings_)
    needed += kJournalEntryOverhead + name.size() + s.content.size();

  if (needed > kMostEntryBytes)
    throw DiskError("an operation too large for the journal (" + std::to_string(needed) +
                    " bytes)");
  // Everything that can fail without a change is done before the journal holds the operation:
  // the old bytes a failure puts back read.
  OldBytes old;
  const OldBytesGivenBack give_back{*this, old};
  if (!later) old = ReadOldBytes(dir);
  // A durable commit takes the steps for later with it, made or failed: its entries repeat what
  // they hold, and a failure cuts theirs too.
  const bool had_later = later_;
  const std::uint64_t later_start = later_start_;
  if (!later) {
    later_ = false;
    later_held_.clear();
    later_settings_.clear();
  }

  const std::uint64_t start = PrepareJournal(dir, needed, /*may_start_over=*/!had_later);
  const std::uint64_t first = had_later ? later_start : start;
  // The entries are written from the held bytes themselves (a shift of a packed index journals
  // a megabyte): only their heads and checks are copied, into room kept between operations.
  entries_.Clear();
  for (const Run& run : runs) entries_.Add(generation_, 'W', *run.name, run.offset, run.pieces);
  for (const auto& [name, s] : settings_)
    entries_.Add(generation_, 'S', name, 0, {BytesOf(s.content)});
  entries_.Add(generation_, 'C', "", runs.size() + settings_.size(), {});
  try {
    AppendToJournal(dir, start, entries_, !later);
  } catch (...) {
    if (!later && had_later) CutJournal(first, start);
    throw;
  }
  if (later) {
    // Held on, over the files' own storages, kept open: the operation's files may be closed
    // before the step is made.
    for (auto& [name, h] : held_)
      if (later_held_.count(name) == 0) later_files_.push_back(h.owner);
    if (!had_later) later_start_ = start;
    later_ = true;
    later_held_ = held_;
    later_settings_ = settings_;
    CountCommitted();
    return true;
  }
  const bool written = MakeHeld(dir, first, old);
  CountCommitted();
  if (!written) return false;
  Made();
  return true;
}

void FolderWrites::CountCommitted() {
  for (const auto& [name, h] : held_) {
    const std::optional<std::uint64_t> from = FolderMark(name);
    ++marks_[name];
    // The files' bytes kept before the operation are as they are now: not yet written (a step
    // for later), or brought up to date as they were (KeepWritten).
    if (from && h.of_folder) {
      kept_.Retag(name, *from, *FolderMark(name));
    } else {
      kept_.Drop(name);
    }
  }
  for (const auto& [name, s] : settings_) {
    ++marks_[name];
    kept_.Drop(name);
    replaced_[name] = ++replacements_;
  }
}

void FolderWrites::KeepWritten(bool written) noexcept {
  for (const auto& [name, h] : held_) {
    const std::optional<std::uint64_t> mark = FolderMark(name);
    if (written && mark && h.of_folder) {
      kept_.Wrote(name, *mark, h.extents);
    } else {
      kept_.Drop(name);
    }
  }
  for (const auto& [name, s] : settings_) kept_.Drop(name);
}

std::optional<std::uint64_t> FolderWrites::FolderMark(std::string_view name) const {
  if (backend || !writer_lock_) return std::nullopt;
  auto it = marks_.find(name);
  // The epoch in the high bits: a mark never repeats once the marks started afresh.
  return (mark_epoch_ << 40) + (it == marks_.end() ? 0 : it->second);
}

std::optional<std::uint64_t> FolderWrites::ChangeMark(std::string_view name) const {
  if (backend) return backend->ChangeMark(name);
  return FolderMark(name);
}

void FolderWrites::SetWriterLock(bool held) noexcept {
  writer_lock_ = held;
  ForgetMarks();
}

void FolderWrites::NoteChanged(std::string_view name) {
  kept_.Drop(name);
  auto it = marks_.find(name);
  if (it == marks_.end()) it = marks_.emplace(std::string(name), 0).first;
  ++it->second;
}

void FolderWrites::NoteReplaced(std::string_view name) {
  NoteChanged(name);
  auto it = replaced_.find(name);
  if (it == replaced_.end()) it = replaced_.emplace(std::string(name), 0).first;
  it->second = ++replacements_;
}

bool FolderWrites::ReplacedSince(std::string_view name, std::uint64_t count) const {
  auto it = replaced_.find(name);
  return it != replaced_.end() && it->second > count;
}

void FolderWrites::ForgetMarks() noexcept {
  kept_.Clear();
  marks_.clear();
  ++mark_epoch_;
}

std::uint64_t FolderWrites::HeldWriteCount(const std::string& name) const {
  auto it = held_.find(name);
  return it == held_.end() ? 0 : it->second.writes;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> FolderWrites::HeldRanges(
    const std::string& name) const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  auto it = held_.find(name);
  if (it != held_.end())
    for (const auto& [offset, bytes] : it->second.extents)
      ranges.emplace_back(offset, bytes.size());
  return ranges;
}

void FolderWrites::Made() {
  for (const auto& [name, h] : held_) unflushed_.insert(name);
  for (const auto& [name, s] : settings_) unflushed_.insert(name);
  DropHeld();
}

FolderWrites::OldBytes FolderWrites::ReadOldBytes(const DataDir& dir) const {
  OldBytes old;
  // Extents close together (a sale's lots lie near one another) are read, and later written, as
  // one span: one system call instead of one per record.
  constexpr std::uint64_t kGap = 4096;
  constexpr std::uint64_t kMostSpan = std::uint64_t{256} << 10;
  for (const auto& [name, h] : held_) {
    for (auto it = h.extents.begin(); it != h.extents.end();) {
      const std::uint64_t lo = it->first;
      std::uint64_t hi = lo + it->second.size();
      for (++it; it != h.extents.end() && it->first <= hi + kGap &&
                 it->first + it->second.size() - lo <= kMostSpan;
           ++it)
        hi = it->first + it->second.size();
      std::vector<std::uint8_t> was = TakeBuffer(
          lo >= h.base_size ? 0 : static_cast<std::size_t>(std::min(hi, h.base_size) - lo));
      if (!was.empty()) ReadStored(name, *h.storage, lo, was, h.of_folder);
      old.records.push_back({&name, h.storage, lo, hi - lo, std::move(was)});
    }
  }
  for (const auto& [name, s] : settings_)
    if (s.existed) old.settings[name] = ReadWhole(dir.PathOf(name));
  return old;
}

std::uint64_t FolderWrites::PrepareJournal(const DataDir& dir, std::uint64_t needed,
                                           bool may_start_over) {
  if (journal_ == nullptr) {
    if (dir.Exists(kJournalName))
      throw DiskError(
          "the journal of an interrupted operation is still in the data folder; "
          "start the program again to finish it");
    journal_ = dir.files().Open(dir.PathOf(kJournalName), true);
    journal_fs_ = dir.SharedFiles();
    generation_ = 1;
    journal_end_ = 0;
    written_ahead_ = 0;
    folder_unflushed_ = true;
  } else if (may_start_over && journal_end_ > kJournalHeaderSize &&
             journal_end_ + needed > written_ahead_) {
    // Full: it grows while it is small and the disk has room for its growth twice over (the
    // files' own writes come first); otherwise its operations' writes are made durable and it
    // starts over.
    const std::uint64_t end = journal_end_ + needed;
    const std::optional<std::uint64_t> free = dir.files().FreeBytes(root_);
    const bool room = free && *free >= 2 * (JournalAheadFor(end) - written_ahead_) + kJournalAhead;
    if (end > kJournalStartOver || !room) Checkpoint(/*remove=*/false);
  }
  return journal_end_;
}

std::uint64_t FolderWrites::ZerosTo(const DataDir& dir, std::uint64_t from, std::uint64_t to) {
  // Best effort, and never the last free space: the zeros ahead are written only while as much
  // again stays free for the files themselves; a write of them that fails part-way is cut back
  // at once, and the entries alone will do (their flush then changes the size).
  if (to <= from) return from;
  const std::optional<std::uint64_t> free = dir.files().FreeBytes(root_);
  if (free && *free < 2 * (to - from) + kJournalAhead) return from;
  try {
    journal_->WriteAt(from, std::vector<std::uint8_t>(to - from, 0));
    return to;
  } catch (const DiskError&) {
    journal_->Truncate(from);
    return from;
  }
}

std::uint64_t FolderWrites::StartJournal(const DataDir& dir, std::uint64_t ahead) {
  // The header is durable before any entry is written: a power cut before then leaves at most a
  // journal of zeros, never entries whose header the disk did not keep (the file's first sector
  // lost, the later ones kept), which no start could read. The zeros ahead go with it, so that
  // the entries' own flush changes nothing but their bytes.
  journal_->WriteAt(0, JournalHeader(generation_));
  const std::uint64_t reach = ZerosTo(dir, kJournalHeaderSize, ahead);
  journal_->Sync();
  if (folder_unflushed_) {
    dir.files().SyncFolder(root_);
    folder_unflushed_ = false;
  }
  return reach;
}

void FolderWrites::BeginJournal(const DataDir& dir) noexcept {
  if (backend || journal_ != nullptr || active != nullptr) return;
  try {
    PrepareJournal(dir, 0, /*may_start_over=*/false);
  } catch (...) {
    // Not made (one left behind, which the first commit refuses with its message; a folder the
    // user may only read): the first commit tries again.
    return;
  }
  try {
    written_ahead_ = StartJournal(dir, JournalAheadFor(kJournalHeaderSize));
    journal_end_ = kJournalHeaderSize;
  } catch (...) {
    // Emptied again: the first commit writes its header as into a new journal.
    CutJournal(0, 0);
  }
}

void FolderWrites::AppendToJournal(const DataDir& dir, std::uint64_t start,
                                   const JournalEntries& entries, bool flush) {
  const std::uint64_t head = start == 0 ? kJournalHeaderSize : 0;
  const std::uint64_t end = start + head + entries.Size();
  // The journal is written ahead in zeros, so that an operation's entries overwrite bytes the
  // file already holds and their flush needs no change of the file's size or blocks. Entries
  // of a step's size or more grow it by themselves: zeros as large would cost more to write
  // and flush than the change of size their own flush makes.
  const bool grows = end > written_ahead_;
  const bool large = end - start >= kJournalAhead;
  std::uint64_t ahead = !grows ? written_ahead_ : large ? end : JournalAheadFor(end);
  try {
    bool sized = !grows;  // the file holds every byte the entries go to
    if (head > 0) {
      const std::uint64_t reach = StartJournal(dir, grows && !large ? ahead : 0);
      if (grows && !large) {
        ahead = reach;
        sized = ahead >= end;
      }
    }
    entries.SpansInto(entry_spans_);
    journal_->WritePiecesAt(start + head, entry_spans_);
    if (!sized) {
      if (head == 0) ahead = ZerosTo(dir, end, ahead);
      ahead = std::max(ahead, end);
      if (flush) journal_->Sync();
    } else if (flush) {
      journal_->SyncData();
    }
    if (flush && folder_unflushed_) {
      dir.files().SyncFolder(root_);
      folder_unflushed_ = false;
    }
  } catch (...) {
    // Whatever part of the entries reached the journal goes again, so that a later operation's
    // entries follow the last complete one.
    CutJournal(start, end);
    throw;
  }
  written_ahead_ = std::max(written_ahead_, ahead);
  journal_end_ = end;
}

bool FolderWrites::CutJournal(std::uint64_t start, std::uint64_t end) noexcept {
  try {
    if (start < kJournalHeaderSize) {
      journal_->Truncate(0);
      written_ahead_ = 0;
    } else if (end > written_ahead_) {
      // Past what the journal held ahead (a full disk may refuse zeros there): cut.
      journal_->Truncate(start);
      written_ahead_ = start;
    } else {
      journal_->WriteAt(start, std::vector<std::uint8_t>(static_cast<std::size_t>(end - start), 0));
    }
    journal_->Sync();
    journal_end_ = start;
    return true;
  } catch (...) {
    journal_damaged_ = true;
    return false;
  }
}

bool FolderWrites::MakeHeld(const DataDir& dir, std::uint64_t journal_start, const OldBytes& old) {
  FileSystem& fs = dir.files();
  std::vector<std::string> placed;
  std::exception_ptr failure;
  try {
    // Everything that needs room first: the settings files' new bytes, then the records.
    for (const auto& [name, s] : settings_) WriteSibling(fs, dir.PathOf(name), s.content, false);
    for (const OldBytes::Record& span : old.records) {
      const auto& extents = held_.at(*span.name).extents;
      // A span that is one held extent (a shifted packed index) is written from it as it is.
      if (auto whole = extents.find(span.offset);
          whole != extents.end() && whole->second.size() == span.size) {
        span.storage->WriteAt(span.offset, whole->second);
        continue;
      }
      // The span as it was, with the held extents in it over it.
      std::vector<std::uint8_t> now(static_cast<std::size_t>(span.size));
      std::copy(span.bytes.begin(), span.bytes.end(), now.begin());
      for (auto it = extents.lower_bound(span.offset);
           it != extents.end() && it->first < span.offset + span.size; ++it)
        std::copy(it->second.begin(), it->second.end(),
                  now.begin() + static_cast<std::ptrdiff_t>(it->first - span.offset));
      span.storage->WriteAt(span.offset, now);
    }
    for (const auto& [name, s] : settings_) {
      fs.Rename(dir.PathOf(name + ".new"), dir.PathOf(name));
      placed.push_back(name);
    }
    KeepWritten(true);
    return true;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // Whatever the files hold from here on, their kept bytes are not trusted for it.
  KeepWritten(false);
  // Put back, flush what was put back, then cut the operation's entries from the journal: only
  // once that cut is durable has the operation not happened.
  bool put_back = false;
  try {
    for (const std::string& name : placed) {
      auto was = old.settings.find(name);
      if (was == old.settings.end()) {
        fs.Remove(dir.PathOf(name));
      } else {
        WriteSettingFile(fs, dir.PathOf(name), was->second, true);
      }
    }
    for (const auto& [name, s] : settings_) fs.Remove(dir.PathOf(name + ".new"));
    for (const OldBytes::Record& span : old.records)
      WriteWhereDiffers(*span.storage, span.offset, span.bytes);
    for (const auto& [name, h] : held_) {
      if (h.storage->Size() != h.base_size) h.storage->Truncate(h.base_size);
      h.storage->Sync();
    }
    fs.SyncFolder(root_);
    put_back = true;
  } catch (const std::exception&) {
  }
  if (put_back && CutJournal(journal_start, journal_end_)) std::rethrow_exception(failure);
  // The journal holds the operation: it is done, and its files are only ever written forward,
  // once more where they differ (a write that failed once may pass now).
  try {
    for (const auto& [name, s] : settings_)
      WriteSettingFile(fs, dir.PathOf(name), s.content, false);
    for (const auto& [name, h] : held_)
      for (const auto& [offset, bytes] : h.extents) WriteWhereDiffers(*h.storage, offset, bytes);
    return true;
  } catch (const std::exception&) {
  }
  // Left to the journal: the next checkpoint or start completes it; until then every read sees
  // what it holds.
  must_finish_ = true;
  journal_damaged_ = true;
  unfinished_held_ = held_;
  unfinished_settings_ = settings_;
  return false;
}

void FolderWrites::Checkpoint() {
  // Opened again when the next operation ends.
  if (gate != nullptr) {
    gate->Close();
    gate_kept_closed_ = true;
  }
  Checkpoint(/*remove=*/true);
}

void FolderWrites::FinalCheckpoint() { Checkpoint(/*remove=*/true); }

void FolderWrites::AdmitReaders() noexcept {
  if (gate == nullptr) return;
  gate_kept_closed_ = false;  // the start-up's own writes are done
  gate->AdmitReaders();
}

void FolderWrites::Checkpoint(bool remove) {
  if (journal_ == nullptr) return;
  // The open operation's writes are not journalled yet (and mix with a step's made for later).
  if (active != nullptr && remove)
    throw DiskError("the journal cannot be checkpointed while an operation is open");
  FileSystem& fs = *journal_fs_;
  // Otherwise only flushes and the journal: readers read on meanwhile.
  std::optional<GateClosed> gate_closed;
  if (later_ || must_finish_) gate_closed.emplace(*this);
  MakeLaterSteps();
  if (must_finish_) {
    // A failed operation could not be put back: the journal makes it whole.
    const DataDir dir = OwnDir();
    RecoveryReport unused;
    std::unique_ptr<Storage> journal = fs.Open(root_ / kJournalName, false);
    ForgetMarks();
    FinishJournal(dir, ReadJournal(*journal, {}), unused);
    journal.reset();
    // Made: no read needs what it held any more.
    unfinished_held_.clear();
    unfinished_settings_.clear();
    held_.clear();
    settings_.clear();
    remove = true;
  } else {
    for (const std::string& name : unflushed_) {
      std::unique_ptr<Storage> file;
      try {
        file = fs.Open(root_ / name, false);
      } catch (const FileNotFound&) {
        continue;
      }
      file->Sync();
    }
    fs.SyncFolder(root_);
  }
  unflushed_.clear();
  journal_damaged_ = false;
  must_finish_ = false;

  if (!remove) {
    // A new generation: the entries of the old one no longer pass their checks. Until its header
    // is durable the journal counts as damaged, so the next commit starts it over again first.
    journal_damaged_ = true;
    journal_->WriteAt(0, JournalHeader(generation_ + 1));
    journal_->SyncData();
    ++generation_;
    journal_end_ = kJournalHeaderSize;
    journal_damaged_ = false;
    return;
  }
  fs.Remove(root_ / kJournalName);
  journal_.reset();
  journal_end_ = 0;
  written_ahead_ = 0;
  fs.SyncFolder(root_);
}

// --- Operation scopes -------------------------------------------------------------------------

OperationScope::OperationScope(const DataDir& dir, std::initializer_list<RecordFile*> files)
    : dir_(dir) {
  OperationScope*& active = dir_.ActiveScope();
  if (active != nullptr) {
    outer_ = active;
  } else {
    active = this;
  }
  try {
    // A database shop: the outermost scope is one transaction.
    if (outer_ == nullptr && folder().backend) folder().backend->Begin();
    for (RecordFile* f : files) Attach(*f);
  } catch (...) {
    if (outer_ == nullptr) {
      if (folder().backend) folder().backend->Rollback();
      Detach();
    }
    throw;
  }
  if (outer_ == nullptr) {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, sig);
    signals_held_ = pthread_sigmask(SIG_BLOCK, &ending, &old_mask_) == 0;
  }
}

OperationScope::~OperationScope() {
  if (outer_ != nullptr || done_) return;
  Drop();
  Detach();
}

FolderWrites& OperationScope::folder() const { return dir_.Writes(); }

void OperationScope::Attach(RecordFile& file) {
  if (outer_ != nullptr) {
    outer_->Attach(file);
    return;
  }
  if (file.scope() == this) return;
  if (file.scope() != nullptr)
    throw DiskError(file.name() + " is already part of another operation");
  file.SetScope(this);
  files_.push_back(&file);
}

void OperationScope::Hold(RecordFile& file, std::uint64_t offset,
                          std::span<const std::uint8_t> bytes) {
  if (outer_ != nullptr) {
    outer_->Hold(file, offset, bytes);
    return;
  }
  Attach(file);
  folder().Hold(file.name(), file.SharedStorage(), file.OfFolder(), offset, bytes);
}

void OperationScope::Moved(RecordFile& from, RecordFile& to) noexcept {
  std::replace(files_.begin(), files_.end(), &from, &to);
}

void OperationScope::Adopt(RecordFile& file, std::shared_ptr<Storage> storage) noexcept {
  files_.erase(std::remove(files_.begin(), files_.end(), &file), files_.end());
  if (storage) adopted_.push_back(std::move(storage));
}

void OperationScope::ReplaceSettingLine(std::string_view name, std::string_view line) {
  std::string content(line);
  content += "\r\n";
  ReplaceWhole(name, std::move(content));
}

void OperationScope::ReplaceWhole(std::string_view name, std::string content) {
  if (outer_ != nullptr) {
    outer_->ReplaceWhole(name, std::move(content));
    return;
  }
  if (!PlainName(name) || name == kJournalName)
    throw DiskError(std::string(name) + " is no settings file of the data folder");
  folder().HoldSetting(dir_, name, std::move(content));
}

OperationScope::Completion OperationScope::Commit(Durability durability) {
  if (outer_ != nullptr || done_) return Completion::Written;
  bool written = true;
  try {
    written = folder().CommitHeld(dir_, durability == Durability::WithNext);
  } catch (...) {
    // A failed durable commit drops the steps committed for later too.
    folder().ForgetMarks();
    Drop();
    Detach();
    done_ = true;
    throw;
  }
  Detach();
  done_ = true;
  return written ? Completion::Written : Completion::FromJournal;
}

void OperationScope::Drop() noexcept {
  if (folder().backend) folder().backend->Rollback();
  folder().DropHeld();
  // A growing file counted the records it was to gain.
  for (RecordFile* f : files_) {
    try {
      f->Recount();
    } catch (...) {
    }
  }
}

void OperationScope::Detach() noexcept {
  for (RecordFile* f : files_) f->SetScope(nullptr);
  files_.clear();
  adopted_.clear();
  if (dir_.ActiveScope() == this) dir_.ActiveScope() = nullptr;
  // A SIGTERM or SIGHUP that came during the operation ends the program now.
  if (signals_held_) {
    signals_held_ = false;
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
}

// --- Start-up recovery ------------------------------------------------------------------------

namespace {

RecoveryReport RecoverJournal(const DataDir& dir, const JournalBounds& bounds) {
  RecoveryReport report;
  // This program's own journal holds only operations it completed.
  dir.Writes().Checkpoint();
  if (!dir.Exists(kJournalName)) return report;
  ParsedJournal journal;
  {
    std::unique_ptr<Storage> file = dir.files().Open(dir.PathOf(kJournalName), false);
    journal = ReadJournal(*file, bounds);
  }
  if (journal.zeros) {
    report.zeros_removed = true;
  } else {
    dir.Writes().ForgetMarks();
    FinishJournal(dir, journal, report);
  }
  dir.Remove(kJournalName);
  return report;
}

}  // namespace

RecoveryReport RecoverInterruptedOperation(const DataDir& dir, const JournalBounds& bounds) {
  RecoveryReport report = RecoverJournal(dir, bounds);
  // The start-up is done: readers may read beside this program between its operations.
  dir.Writes().AdmitReaders();
  return report;
}

RecoveryReport StartTill(const DataDir& dir, const JournalBounds& bounds) {
  RecoveryReport report = RecoverInterruptedOperation(dir, bounds);
  dir.Writes().BeginJournal(dir);
  return report;
}

}  // namespace shelfward
