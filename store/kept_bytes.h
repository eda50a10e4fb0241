// What was read of the folder's record files, kept while nothing but this program can change
// them (its lock held to write): the bytes in blocks, read when first asked for, and each file's
// size, every file's tagged with the change mark they were read at (FolderWrites::ChangeMark).
// A file's kept bytes serve its reads while its mark is unchanged; the folder's writing state
// brings them up to date with what it writes, or drops them, and moves their tag on with the
// mark. Nothing here decides what may be trusted: that is the tag's comparison alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/files.h"

namespace shelfward {

// A table by file name, looked up by a string_view too: the folder's bookkeeping of its files,
// asked at every read and write of one, where a name's hash costs less than the comparisons of a
// sorted tree.
struct FileNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};
template <class V>
using ByFileName = std::unordered_map<std::string, V, FileNameHash, std::equal_to<>>;

class KeptBytes {
 public:
  static constexpr std::uint64_t kBlock = 4096;
  // Over all files; past it whole files are dropped.
  static constexpr std::uint64_t kMostBytes = std::uint64_t{64} << 20;
  // A read this large or larger is not kept.
  static constexpr std::uint64_t kMostKeptRead = std::uint64_t{16} << 10;

  // The size of the file as kept at `mark`, asked of `storage` (and kept) when it is not.
  std::uint64_t Size(const std::string& name, std::uint64_t mark, Storage& storage);
  // Reads `out` at `offset` of the file, from the kept blocks, reading (and keeping) those not
  // kept from `storage`. The span lies inside the file.
  void Read(const std::string& name, std::uint64_t mark, Storage& storage, std::uint64_t offset,
            std::span<std::uint8_t> out);

  // The file was written with `extents` (offset, bytes) and nothing else changed it since it was
  // kept at `mark`: the kept blocks take their bytes. Kept at another mark: dropped.
  void Wrote(const std::string& name, std::uint64_t mark,
             const std::map<std::uint64_t, std::vector<std::uint8_t>>& extents) noexcept;
  // The file's mark moved from `from` to `to` without a change of its bytes that Wrote did not
  // already bring in: what was kept at `from` is now kept at `to`; anything else is dropped.
  void Retag(const std::string& name, std::uint64_t from, std::uint64_t to) noexcept;
  void Drop(std::string_view name) noexcept;
  void Clear() noexcept;

  // The bytes the kept blocks take, and every kept block with its file's name, mark and size
  // (for tests).
  std::uint64_t BytesKept() const { return total_; }
  template <class F>
  void ForEachBlock(F&& f) const {
    for (const auto& [name, file] : files_)
      for (const auto& [b, block] : file.blocks)
        f(name, file.mark, file.size, b * kBlock,
          std::span<const std::uint8_t>(block.get(), kBlock));
  }

 private:
  struct File {
    std::uint64_t mark = 0;
    std::uint64_t size = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<std::uint8_t[]>> blocks;  // by number
  };
  // The file's entry at `mark`, made afresh (nothing kept) when it is kept at another mark.
  File& At(const std::string& name, std::uint64_t mark, Storage& storage);
  void DropFile(ByFileName<File>::iterator it) noexcept;
  // Room for `blocks` more blocks of `keeping`, other files dropped for it; false when it
  // would not fit even alone.
  bool MakeRoom(const std::string& keeping, std::uint64_t blocks) noexcept;

  ByFileName<File> files_;
  std::uint64_t total_ = 0;        // bytes of all kept blocks
  std::vector<std::uint8_t> run_;  // a run of blocks read at once, its room reused
};

}  // namespace shelfward
