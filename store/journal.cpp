#include "store/journal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "values/bytes.h"
#include "values/errors.h"

namespace shelfward {
namespace {

// Appends `v` as an unsigned number of `width` bytes.
void Append(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width) {
  out.resize(out.size() + width);
  PutUnsigned(out, out.size() - width, width, v);
}

constexpr std::uint64_t kCheckPrime = 1099511628211ull;

// The check of an entry (JournalCheck): a word at a time, as an operation journals tens
// of kilobytes.
std::uint32_t WordCheck(std::uint32_t generation, const std::uint8_t* p, std::size_t n,
                        std::uint32_t version) {
  JournalChecker check(generation, version);
  check.Add(std::span(p, n));
  return check.Value();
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

}  // namespace

JournalChecker::JournalChecker(std::uint32_t generation, std::uint32_t version)
    : lanes_(JournalCheckLanes(version)) {
  for (std::size_t j = 0; j < lanes_; ++j)
    h_[j] = (14695981039346656037ull ^ generation ^ (std::uint64_t{j} << 32)) * kCheckPrime;
}

namespace {
std::uint64_t WordAt(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}
}  // namespace

void JournalChecker::Step(std::uint64_t w) {
  std::uint64_t& h = h_[words_ % lanes_];
  h = (h ^ w) * kCheckPrime;
  ++words_;
}

void JournalChecker::Add(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  count_ += n;
  if (tail_size_ > 0) {
    // The word an earlier piece began is completed first.
    const std::size_t take = std::min(n, tail_.size() - tail_size_);
    if (take > 0) std::memcpy(tail_.data() + tail_size_, p, take);
    tail_size_ += take;
    p += take;
    n -= take;
    if (tail_size_ < tail_.size()) return;
    Step(WordAt(tail_.data()));
    tail_size_ = 0;
  }
  std::size_t i = 0;
  // Up to the next word for lane 0, then four words at a time, one to each lane.
  while (words_ % lanes_ != 0 && i + 8 <= n) {
    Step(WordAt(p + i));
    i += 8;
  }
  if (lanes_ == 4) {
    std::uint64_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    const std::size_t start = i;
    for (; i + 32 <= n; i += 32) {
      a = (a ^ WordAt(p + i)) * kCheckPrime;
      b = (b ^ WordAt(p + i + 8)) * kCheckPrime;
      c = (c ^ WordAt(p + i + 16)) * kCheckPrime;
      d = (d ^ WordAt(p + i + 24)) * kCheckPrime;
    }
    h_ = {a, b, c, d};
    words_ += (i - start) / 8;
  }
  for (; i + 8 <= n; i += 8) Step(WordAt(p + i));
  tail_size_ = n - i;
  if (tail_size_ > 0) std::memcpy(tail_.data(), p + i, tail_size_);
}

std::uint32_t JournalChecker::Value() const {
  std::array<std::uint64_t, 4> h = h_;
  if (tail_size_ > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, tail_.data(), tail_size_);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::uint64_t& lane = h[words_ % lanes_];
    lane = (lane ^ w) * kCheckPrime;
  }
  std::uint64_t x = h[0];
  for (std::size_t j = 1; j < lanes_; ++j) x = (x ^ h[j]) * kCheckPrime;
  x = (x ^ count_) * kCheckPrime;
  return static_cast<std::uint32_t>(x ^ (x >> 32));
}

void JournalEntries::Clear() {
  own_.clear();
  pieces_.clear();
  size_ = 0;
}

void JournalEntries::Own(std::size_t from) {
  if (own_.size() > from) pieces_.push_back({nullptr, own_.size() - from, from});
}

void JournalEntries::Add(std::uint32_t generation, char kind, std::string_view name,
                         std::uint64_t position, const Pieces& data) {
  std::size_t m = 0;
  for (auto piece : data) m += piece.size();
  const std::size_t head = own_.size();
  own_.push_back(static_cast<std::uint8_t>(kind));
  Append(own_, name.size(), 2);
  own_.insert(own_.end(), name.begin(), name.end());
  Append(own_, position, 8);
  Append(own_, m, 4);
  JournalChecker check(generation);
  check.Add(std::span(own_).subspan(head));
  Own(head);
  for (auto piece : data) {
    if (piece.empty()) continue;
    check.Add(piece);
    pieces_.push_back({piece.data(), piece.size(), 0});
  }
  const std::size_t tail = own_.size();
  Append(own_, check.Value(), 4);
  Own(tail);
  size_ += (own_.size() - head) + m;
}

void JournalEntries::SpansInto(Pieces& out) const {
  out.clear();
  for (const Piece& p : pieces_)
    out.emplace_back(p.data != nullptr ? p.data : own_.data() + p.own_at, p.size);
}

std::uint32_t JournalCheck(std::uint32_t generation, std::span<const std::uint8_t> bytes,
                           std::uint32_t version) {
  return WordCheck(generation, bytes.data(), bytes.size(), version);
}

std::vector<std::uint8_t> JournalHeader(std::uint32_t generation) {
  std::vector<std::uint8_t> h(kJournalMagic.begin(), kJournalMagic.end());
  Append(h, kJournalVersion, 4);
  Append(h, generation, 4);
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

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

ParsedJournal ReadJournal(Storage& journal, const JournalBounds& bounds) {
  ParsedJournal parsed;
  const std::uint64_t size = journal.Size();
  if (size < kJournalHeaderSize)
    return parsed;  // cut before its header was complete: nothing in it
  // No operation writes more than kMostEntryBytes, and the journal starts over once full.
  if (size > 2 * kMostEntryBytes)
    throw DamagedFile(std::string(kJournalName) +
                      " is larger than any journal this program writes" + kDamagedJournalAdvice);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  journal.ReadAt(0, bytes);
  const auto version = static_cast<std::uint32_t>(GetUnsigned(bytes, 8, 4));
  parsed.generation = static_cast<std::uint32_t>(GetUnsigned(bytes, 12, 4));
  if (!std::equal(kJournalMagic.begin(), kJournalMagic.end(), bytes.begin()) ||
      version < kOldestJournalVersion || version > kJournalVersion) {
    // A new journal's first flush cut short by a power cut may leave its length and lose its
    // bytes: nothing was committed in it.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
      parsed.zeros = true;
      return parsed;
    }
    Damaged("is not a journal this program wrote");
  }
  std::size_t at = kJournalHeaderSize;
  for (;;) {
    const std::uint8_t* p = bytes.data() + at;
    std::size_t left = bytes.size() - at;
    const ConstBytes entry(p, left);
    if (left < 3) break;
    std::size_t n = static_cast<std::size_t>(GetUnsigned(entry, 1, 2));
    if (left < 15 + n) break;
    std::size_t m = static_cast<std::size_t>(GetUnsigned(entry, 11 + n, 4));
    if (left - 15 - n < m + 4) break;
    if (GetUnsigned(entry, 15 + n + m, 4) != WordCheck(parsed.generation, p, 15 + n + m, version))
      break;
    ParsedEntry e{static_cast<char>(p[0]), std::string(reinterpret_cast<const char*>(p + 3), n),
                  GetUnsigned(entry, 3 + n, 8),
                  std::vector<std::uint8_t>(p + 15 + n, p + 15 + n + m)};
    const bool named = e.kind == 'C' ? e.name.empty() : PlainName(e.name);
    if (!KnownKind(e.kind) || !named) Damaged("holds an entry no operation writes");
    CheckEntryBounds({e.kind, e.name, e.position, m}, bounds);
    parsed.entries.push_back(std::move(e));
    at += kJournalEntryOverhead + n + m;
  }
  return parsed;
}

bool JournalHoldsOperation(const DataDir& dir) {
  if (!dir.Exists(kJournalName)) return false;
  try {
    // Read only: a reader may not write the folder.
    std::unique_ptr<Storage> file = FileStorage::ForReading(dir.PathOf(kJournalName));
    if (file->Size() < kJournalHeaderSize) return true;
    const ParsedJournal journal = ReadJournal(*file, {});
    return journal.zeros || !journal.entries.empty();
  } catch (const std::exception&) {
    return true;
  }
}

// Every operation with its commit entry made again, in order; the entries
// after the last commit entry belong to an operation that had written nothing yet.
void FinishJournal(const DataDir& dir, const ParsedJournal& journal, RecoveryReport& report) {
  const std::vector<ParsedEntry>& entries = journal.entries;
  FileSystem& fs = dir.files();
  // Every commit entry counts its own operation's entries: checked before anything is made.
  for (std::size_t i = 0, first = 0; i < entries.size(); ++i) {
    if (entries[i].kind != 'C') continue;
    if (entries[i].position != i - first) Damaged("holds an operation cut apart");
    first = i + 1;
  }
  RecoveryFiles files(dir, true);
  std::size_t first = 0;  // the open operation's first entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ParsedEntry& end = entries[i];
    if (end.kind != 'C') continue;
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
