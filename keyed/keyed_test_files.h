// Small keyed files for the tests of the keyed scheme over any file's description: an in-memory
// file of empty images, a record's chain fields read back through the description, the
// caller's side of an add, and a log of the record moves an operation reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyed/chain.h"
#include "keyed/keyed.h"
#include "keyed/layouts.h"
#include "store/files.h"
#include "values/bytes.h"

namespace shelfward::keyed_test {

using Record = std::vector<std::uint8_t>;
using Moves = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A pre-formatted file of `slots` empty images in memory.
struct MemFile {
  const ChainLayout* layout;
  MemoryStorage* mem = nullptr;
  std::unique_ptr<RecordFile> file;

  MemFile(const ChainLayout& l, std::int64_t slots) : MemFile(l, EmptyFile(l, slots)) {}
  // A file holding these bytes (a copy of a template).
  MemFile(const ChainLayout& l, std::vector<std::uint8_t> bytes) : layout(&l) {
    auto storage = std::make_unique<MemoryStorage>(std::move(bytes));
    mem = storage.get();
    file =
        std::make_unique<RecordFile>(std::move(storage), std::string(l.file_name), l.record_length);
  }
  static std::vector<std::uint8_t> EmptyFile(const ChainLayout& l, std::int64_t slots) {
    std::vector<std::uint8_t> bytes;
    const Record empty = EmptyImage(l);
    for (std::int64_t i = 0; i < slots; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
    return bytes;
  }
  RecordFile& operator*() { return *file; }
  const std::vector<std::uint8_t>& bytes() const { return mem->bytes(); }
  Record Get(std::int64_t n) const {
    Record r(file->RecordLength());
    file->Read(n, r);
    return r;
  }
  void Set(std::int64_t n, const Record& r) { file->Write(n, r); }
};

// The chain fields of a record, through the file's description.
struct Fields {
  const ChainLayout& l;
  const Record& r;
  std::uint8_t Status() const { return r[l.status]; }
  std::uint8_t NextFlag() const { return r[l.next_flag]; }
  std::int64_t NextLink() const { return GetLink(l, r, l.next_link); }
  std::uint8_t PrevFlag() const { return r[l.prev_flag]; }
  std::int64_t PrevLink() const { return GetLink(l, r, l.prev_link); }
  std::int64_t Home() const { return GetLink(l, r, *l.home_slot); }
};

// A record in use with the given chain fields (0 = none) over the empty image; `home` only for
// hashed files.
inline Record Member(const ChainLayout& l, std::int64_t prev, std::int64_t next,
                     std::int64_t home = 0) {
  Record r = EmptyImage(l);
  r[l.status] = kChainUsed;
  r[l.prev_flag] = prev ? kChainUsed : kChainFree;
  PutLink(l, r, l.prev_link, prev);
  r[l.next_flag] = next ? kChainUsed : kChainFree;
  PutLink(l, r, l.next_link, next);
  if (l.home_slot) PutLink(l, r, *l.home_slot, home);
  return r;
}

// The caller's side of an add: fill the data fields of the slot Seek returned, set Status 0,
// NextFlag 254, NextLink 0 and HomeSlot; PrevFlag / PrevLink stay as the reservation left them.
template <class Fill>
void CompleteAdd(MemFile& f, std::int64_t slot, std::int64_t home, Fill fill) {
  const ChainLayout& l = *f.layout;
  Record r = f.Get(slot);
  fill(r);
  r[l.status] = kChainUsed;
  r[l.next_flag] = kChainFree;
  PutLink(l, r, l.next_link, 0);
  PutLink(l, r, *l.home_slot, home);
  f.Set(slot, r);
}

// The moves `observer` was told of, in order (a fixture's base: `observer` refers to it).
struct MoveLog {
  MoveLog() = default;
  MoveLog(const MoveLog&) = delete;
  MoveLog& operator=(const MoveLog&) = delete;

  Moves moves;
  MoveObserver observer = [this](std::int64_t from, std::int64_t to) {
    moves.emplace_back(from, to);
  };
};

}  // namespace shelfward::keyed_test
