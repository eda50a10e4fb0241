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

#include "values/errors.h"

namespace shelfward {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'S', 'W', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint32_t kVersion = 2;  // new bytes journalled at commit
// The journal is written ahead in zeros in steps of this; once its operations fill it, it starts
// over (a checkpoint and a new generation).
constexpr std::uint64_t kJournalAhead = std::uint64_t{1} << 20;
// Bounds a journal entry is checked against: an offset in a file, one operation's entries.
constexpr std::uint64_t kMostFileBytes = std::uint64_t{1} << 40;
constexpr std::uint64_t kMostEntryBytes = std::uint64_t{1} << 31;
// No file of an installation has a longer name.
constexpr std::size_t kMostNameBytes = 64;

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t GetLe(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The check of an entry (JournalCheck): a word at a time, as an operation journals tens
// of kilobytes.
std::uint32_t WordCheck(std::uint32_t generation, const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t h = (14695981039346656037ull ^ generation) * kPrime;
  auto step = [&h](std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    h = (h ^ w) * kPrime;
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    step(w);
  }
  if (i < n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, n - i);
    step(w);
  }
  h = (h ^ n) * kPrime;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// What the clerk can do about a journal that cannot be acted on.
constexpr const char* kDamagedJournalAdvice =
    "; nothing was changed. Copy the data folder somewhere safe, move the journal out of it, "
    "then run setup --check";

// What the bounds of an entry are checked on.
struct ParsedEntryHead {
  char kind;
  std::string_view name;
  std::uint64_t position;
  std::uint64_t size;
};

bool KnownKind(char k) { return k == 'W' || k == 'S' || k == 'C'; }

// A name the journal may hold: a file directly in the data folder.
bool PlainName(std::string_view name) {
  return !name.empty() && name.size() <= kMostNameBytes && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

[[noreturn]] void Damaged(const std::string& what) {
  throw DamagedFile(std::string(kJournalName) + " " + what + kDamagedJournalAdvice);
}

// An entry no operation of these programs could have written: the journal is damaged.
void CheckEntryBounds(const ParsedEntryHead& e, const JournalBounds& bounds) {
  if (e.kind == 'C') return;
  if (e.kind == 'S' && e.position != 0) Damaged("holds an entry no operation writes");
  if (e.position > kMostFileBytes) Damaged("holds an entry past any file's end");
  const std::uint64_t end = e.position + e.size;
  if (!bounds) return;
  const std::optional<std::uint64_t> most = bounds(e.name);
  if (!most) Damaged("names " + std::string(e.name) + ", which is no file of the installation");
  if (end > *most)
    Damaged("holds an entry that writes " + std::string(e.name) + " up to byte " +
            std::to_string(end) + ", past the " + std::to_string(*most) + " bytes it can hold");
}

std::vector<std::uint8_t> Header(std::uint32_t generation) {
  std::vector<std::uint8_t> h(kMagic.begin(), kMagic.end());
  PutLe(h, kVersion, 4);
  PutLe(h, generation, 4);
  return h;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DiskError("cannot read " + path.filename().string());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DiskError("cannot read " + path.filename().string());
  return content;
}

// Writes `bytes` at `position`, only the span that differs from what is there now: writing an
// operation again, or putting old bytes back after a change cut short (a size limit, a full
// disk), then needs no write past the point already reached.
void WriteWhereDiffers(Storage& s, std::uint64_t position, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::vector<std::uint8_t> now(bytes.size());
  std::uint64_t size = s.Size();
  std::size_t have =
      position >= size
          ? 0
          : static_cast<std::size_t>(std::min<std::uint64_t>(size - position, bytes.size()));
  if (have > 0) s.ReadAt(position, std::span(now.data(), have));
  std::size_t first = 0;
  while (first < have && now[first] == bytes[first]) ++first;
  if (first == bytes.size()) return;
  std::size_t last = bytes.size();
  while (last > first && last <= have && now[last - 1] == bytes[last - 1]) --last;
  s.WriteAt(position + first, bytes.subspan(first, last - first));
}

// Replaces a settings file by `content` through its ".new" sibling and a rename; `flush` makes
// the bytes durable before the rename (a recovery; an operation's journal holds them already).
// Writes `content` to the ".new" sibling of a settings file; its path.
std::filesystem::path WriteSibling(FileSystem& fs, const std::filesystem::path& path,
                                   std::string_view content, bool flush) {
  std::filesystem::path temp = path;
  temp += ".new";
  std::unique_ptr<Storage> out = fs.Open(temp, true);
  out->WriteAt(0, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  if (out->Size() != content.size()) out->Truncate(content.size());
  if (flush) out->Sync();
  return temp;
}

void WriteSettingFile(FileSystem& fs, const std::filesystem::path& path, std::string_view content,
                      bool flush) {
  fs.Rename(WriteSibling(fs, path, content, flush), path);
}

using Pieces = std::vector<std::span<const std::uint8_t>>;

// Appends one entry: its head, the data pieces in order, its check.
void Encode(std::vector<std::uint8_t>& out, std::uint32_t generation, char kind,
            std::string_view name, std::uint64_t position, const Pieces& data) {
  const std::size_t start = out.size();
  std::size_t m = 0;
  for (auto piece : data) m += piece.size();
  out.push_back(static_cast<std::uint8_t>(kind));
  PutLe(out, name.size(), 2);
  out.insert(out.end(), name.begin(), name.end());
  PutLe(out, position, 8);
  PutLe(out, m, 4);
  for (auto piece : data) out.insert(out.end(), piece.begin(), piece.end());
  PutLe(out, WordCheck(generation, out.data() + start, out.size() - start), 4);
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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

ParsedJournal ReadJournal(Storage& journal, const JournalBounds& bounds) {
  ParsedJournal parsed;
  const std::uint64_t size = journal.Size();
  if (size < kHeaderSize) return parsed;  // cut before its header was complete: nothing in it
  // No operation writes more than kMostEntryBytes, and the journal starts over once full.
  if (size > 2 * kMostEntryBytes)
    throw DamagedFile(std::string(kJournalName) +
                      " is larger than any journal this program writes" + kDamagedJournalAdvice);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  journal.ReadAt(0, bytes);
  const auto version = static_cast<std::uint32_t>(GetLe(&bytes[8], 4));
  parsed.generation = static_cast<std::uint32_t>(GetLe(&bytes[12], 4));
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) || version != kVersion) {
    // A new journal's first flush cut short by a power cut may leave its length and lose its
    // bytes: nothing was committed in it.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
      parsed.zeros = true;
      return parsed;
    }
    Damaged("is not a journal this program wrote");
  }
  std::size_t at = kHeaderSize;
  for (;;) {
    const std::uint8_t* p = bytes.data() + at;
    std::size_t left = bytes.size() - at;
    if (left < 3) break;
    std::size_t n = static_cast<std::size_t>(GetLe(p + 1, 2));
    if (left < 15 + n) break;
    std::size_t m = static_cast<std::size_t>(GetLe(p + 11 + n, 4));
    if (left - 15 - n < m + 4) break;
    if (GetLe(p + 15 + n + m, 4) != WordCheck(parsed.generation, p, 15 + n + m)) break;
    ParsedEntry e{static_cast<char>(p[0]), std::string(reinterpret_cast<const char*>(p + 3), n),
                  GetLe(p + 3 + n, 8), std::vector<std::uint8_t>(p + 15 + n, p + 15 + n + m)};
    const bool named = e.kind == 'C' ? e.name.empty() : PlainName(e.name);
    if (!KnownKind(e.kind) || !named) Damaged("holds an entry no operation writes");
    CheckEntryBounds({e.kind, e.name, e.position, m}, bounds);
    parsed.entries.push_back(std::move(e));
    at += 19 + n + m;
  }
  return parsed;
}

// The record files a recovery writes, opened once each and flushed at the end.
class RecoveryFiles {
 public:
  // `create`: a file missing is made (a file an operation created whose entry in the folder a
  // power cut lost; the journal holds all it held).
  RecoveryFiles(const DataDir& dir, bool create) : dir_(dir), create_(create) {}
  Storage& operator[](const std::string& name) {
    auto it = open_.find(name);
    if (it == open_.end())
      it = open_.emplace(name, dir_.files().Open(dir_.PathOf(name), create_)).first;
    return *it->second;
  }
  void Flush() {
    for (auto& [name, s] : open_) s->Sync();
    dir_.files().SyncFolder(dir_.root());
  }

 private:
  const DataDir& dir_;
  bool create_;
  std::map<std::string, std::unique_ptr<Storage>> open_;
};

void NameOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Every operation with its commit entry made again, in order; the entries
// after the last commit entry belong to an operation that had written nothing yet.
void FinishJournal(const DataDir& dir, const ParsedJournal& journal, RecoveryReport& report) {
  const std::vector<ParsedEntry>& entries = journal.entries;
  FileSystem& fs = dir.files();
  RecoveryFiles files(dir, true);
  std::size_t first = 0;  // the open operation's first entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ParsedEntry& end = entries[i];
    if (end.kind != 'C') continue;
    if (end.position != i - first) Damaged("holds an operation cut apart");
    for (std::size_t k = first; k < i; ++k) {
      const ParsedEntry& e = entries[k];
      if (e.kind == 'W') {
        WriteWhereDiffers(files[e.name], e.position, e.data);
      } else {
        const std::filesystem::path path = dir.PathOf(e.name);
        const std::string content(e.data.begin(), e.data.end());
        if (!dir.Exists(e.name) || ReadWhole(path) != content)
          WriteSettingFile(fs, path, content, true);
        fs.Remove(dir.PathOf(e.name + ".new"));
      }
    }
    report.completed = true;
    first = i + 1;
  }
  for (std::size_t k = first; k < entries.size(); ++k) {
    NameOnce(report.files, entries[k].name);
    fs.Remove(dir.PathOf(entries[k].name + ".new"));
  }
  report.rolled_back = first < entries.size();
  files.Flush();
}

}  // namespace

std::uint32_t JournalCheck(std::uint32_t generation, std::span<const std::uint8_t> bytes) {
  return WordCheck(generation, bytes.data(), bytes.size());
}

// --- The folder's writing state --------------------------------------------------------------

FolderWrites::~FolderWrites() {
  try {
    Checkpoint();
  } catch (...) {
  }
}

void FolderWrites::ReadThrough(const std::string& name, Storage& storage, std::uint64_t offset,
                               std::span<std::uint8_t> out) const {
  const Held& h = held_.at(name);
  const std::uint64_t end = offset + out.size();
  std::size_t stored = 0;
  if (offset < h.base_size) {
    stored = static_cast<std::size_t>(std::min(end, h.base_size) - offset);
    storage.ReadAt(offset, out.first(stored));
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

void FolderWrites::Hold(const std::string& name, Storage& storage, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes) {
  auto [slot, fresh] = held_.try_emplace(name);
  Held& h = slot->second;
  if (fresh) {
    h.storage = &storage;
    h.base_size = storage.Size();
  }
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
  std::vector<std::uint8_t> merged(static_cast<std::size_t>(hi - lo));
  for (auto k = first; k != last; ++k)
    std::memcpy(merged.data() + (k->first - lo), k->second.data(), k->second.size());
  std::memcpy(merged.data() + (offset - lo), bytes.data(), bytes.size());
  extents.erase(first, last);
  extents.emplace(lo, std::move(merged));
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
  if (held_.empty() && settings_.empty()) return true;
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
  std::uint64_t needed = 19;
  for (const auto& [name, h] : held_) {
    for (auto it = h.extents.begin(); it != h.extents.end();) {
      Run run{&name, it->first, {}};
      std::uint64_t next = it->first;
      for (; it != h.extents.end() && it->first == next; ++it) {
        run.pieces.emplace_back(it->second);
        next += it->second.size();
      }
      needed += 19 + name.size() + (next - run.offset);
      runs.push_back(std::move(run));
    }
  }
  for (const auto& [name, s] : settings_) needed += 19 + name.size() + s.content.size();

  if (needed > kMostEntryBytes)
    throw DiskError("an operation too large for the journal (" + std::to_string(needed) +
                    " bytes)");
  // Everything that can fail without a change is done before the journal holds the operation:
  // the old bytes a failure puts back read, a step for later's own storages opened.
  OldBytes old;
  if (!later) old = ReadOldBytes(dir);
  std::vector<std::unique_ptr<Storage>> opened;
  if (later)
    for (const auto& [name, h] : held_)
      if (later_held_.count(name) == 0) opened.push_back(dir.files().Open(dir.PathOf(name), false));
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
  std::vector<std::uint8_t> entries;
  entries.reserve(static_cast<std::size_t>(needed));
  for (const Run& run : runs) Encode(entries, generation_, 'W', *run.name, run.offset, run.pieces);
  for (const auto& [name, s] : settings_)
    Encode(entries, generation_, 'S', name, 0, {BytesOf(s.content)});
  Encode(entries, generation_, 'C', "", runs.size() + settings_.size(), {});
  try {
    AppendToJournal(dir, start, entries, !later);
  } catch (...) {
    if (!later && had_later) CutJournal(first, start);
    throw;
  }
  if (later) {
    // Held on, over storages of its own: the operation's files may be closed before the step
    // is made.
    std::size_t k = 0;
    for (auto& [name, h] : held_) {
      if (later_held_.count(name) != 0) continue;
      h.storage = opened[k].get();
      later_files_.push_back(std::move(opened[k++]));
    }
    if (!had_later) later_start_ = start;
    later_ = true;
    later_held_ = held_;
    later_settings_ = settings_;
    return true;
  }
  if (!MakeHeld(dir, first, old)) return false;
  Made();
  return true;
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
      std::vector<std::uint8_t> was(
          lo >= h.base_size ? 0 : static_cast<std::size_t>(std::min(hi, h.base_size) - lo));
      if (!was.empty()) h.storage->ReadAt(lo, was);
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
  } else if (may_start_over && journal_end_ > kHeaderSize &&
             journal_end_ + needed > written_ahead_) {
    // Full: its operations' writes are made durable and it starts over.
    Checkpoint(/*remove=*/false);
  }
  return journal_end_;
}

void FolderWrites::AppendToJournal(const DataDir& dir, std::uint64_t start,
                                   const std::vector<std::uint8_t>& entries, bool flush) {
  std::vector<std::uint8_t> header;
  if (start == 0) header = Header(generation_);
  const std::uint64_t end = start + header.size() + entries.size();
  // The journal is written ahead in zeros, so that an operation's entries overwrite bytes the
  // file already holds and their flush needs no change of the file's size or blocks.
  const bool grows = end > written_ahead_;
  std::uint64_t ahead = grows ? (end / kJournalAhead + 1) * kJournalAhead : written_ahead_;
  try {
    if (!header.empty()) journal_->WriteAt(0, header);
    journal_->WriteAt(start + header.size(), entries);
    if (grows) {
      // Best effort, and never the last free space: the zeros ahead are written only while as
      // much again stays free for the files themselves; a write of them that fails part-way is
      // cut back at once, and the entries alone will do (their flush then changes the size).
      const std::optional<std::uint64_t> free = dir.files().FreeBytes(root_);
      if (free && *free < 2 * (ahead - end) + kJournalAhead) {
        ahead = end;
      } else {
        try {
          journal_->WriteAt(end, std::vector<std::uint8_t>(ahead - end, 0));
        } catch (const DiskError&) {
          ahead = end;
          journal_->Truncate(end);
        }
      }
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
    if (start < kHeaderSize) {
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
      // The span as it was, with the held extents in it over it.
      std::vector<std::uint8_t> now(static_cast<std::size_t>(span.size));
      std::copy(span.bytes.begin(), span.bytes.end(), now.begin());
      const auto& extents = held_.at(*span.name).extents;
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
    return true;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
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

void FolderWrites::Checkpoint() { Checkpoint(/*remove=*/true); }

void FolderWrites::Checkpoint(bool remove) {
  if (journal_ == nullptr) return;
  // The open operation's writes are not journalled yet (and mix with a step's made for later).
  if (active != nullptr && remove)
    throw DiskError("the journal cannot be checkpointed while an operation is open");
  FileSystem& fs = *journal_fs_;
  MakeLaterSteps();
  if (must_finish_) {
    // A failed operation could not be put back: the journal makes it whole.
    const DataDir dir = OwnDir();
    RecoveryReport unused;
    std::unique_ptr<Storage> journal = fs.Open(root_ / kJournalName, false);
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
    journal_->WriteAt(0, Header(generation_ + 1));
    journal_->SyncData();
    ++generation_;
    journal_end_ = kHeaderSize;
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
    for (RecordFile* f : files) Attach(*f);
  } catch (...) {
    if (outer_ == nullptr) Detach();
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
  folder().Hold(file.name(), file.storage(), offset, bytes);
}

void OperationScope::Moved(RecordFile& from, RecordFile& to) noexcept {
  std::replace(files_.begin(), files_.end(), &from, &to);
}

void OperationScope::Adopt(RecordFile& file, std::unique_ptr<Storage> storage) noexcept {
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

RecoveryReport RecoverInterruptedOperation(const DataDir& dir, const JournalBounds& bounds) {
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
    FinishJournal(dir, journal, report);
  }
  dir.Remove(kJournalName);
  return report;
}

std::string RecoveryText(const RecoveryReport& recovery) {
  std::string text =
      "an interrupted operation was rolled back; these files are again as they were before it "
      "began:";
  for (const std::string& name : recovery.files) text += " " + name;
  if (recovery.files.empty()) text += " none (it had changed nothing yet)";
  return text;
}

std::string ZerosRemovedText() {
  return std::string(kJournalName) +
         " held nothing but zeros, no operation (a power cut before its first flush); it was "
         "removed";
}

}  // namespace shelfward
