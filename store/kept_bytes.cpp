#include "store/kept_bytes.h"

#include <algorithm>
#include <cstring>

namespace shelfward {

KeptBytes::File& KeptBytes::At(const std::string& name, std::uint64_t mark, Storage& storage) {
  auto it = files_.find(name);
  if (it != files_.end() && it->second.mark == mark) return it->second;
  if (it != files_.end()) DropFile(it);
  const std::uint64_t size = storage.Size();
  File& file = files_[name];
  file.mark = mark;
  file.size = size;
  return file;
}

std::uint64_t KeptBytes::Size(const std::string& name, std::uint64_t mark, Storage& storage) {
  return At(name, mark, storage).size;
}

void KeptBytes::Read(const std::string& name, std::uint64_t mark, Storage& storage,
                     std::uint64_t offset, std::span<std::uint8_t> out) {
  if (out.empty()) return;
  File& file = At(name, mark, storage);
  const std::uint64_t end = offset + out.size();
  if (end > file.size || out.size() >= kMostKeptRead) {
    // Past what the file held when it was kept: the storage answers (and refuses) as before. A
    // large read (an index read whole into the image its reader keeps) is read as it is: the
    // file holds what the kept blocks hold.
    storage.ReadAt(offset, out);
    return;
  }
  // The part of block `b` (its bytes `from` on) that the read takes into `out`.
  const auto copy_out = [&](std::uint64_t b, const std::uint8_t* from) {
    const std::uint64_t lo = std::max(offset, b * kBlock);
    const std::uint64_t hi = std::min(end, (b + 1) * kBlock);
    std::memcpy(out.data() + (lo - offset), from + (lo - b * kBlock), hi - lo);
  };
  const std::uint64_t last = (end - 1) / kBlock;
  for (std::uint64_t b = offset / kBlock; b <= last;) {
    if (auto it = file.blocks.find(b); it != file.blocks.end()) {
      copy_out(b, it->second.get());
      ++b;
      continue;
    }
    // A run of blocks not kept: read in one go.
    std::uint64_t e = b + 1;
    while (e <= last && file.blocks.count(e) == 0) ++e;
    const std::uint64_t lo = b * kBlock;
    const std::uint64_t hi = std::min(e * kBlock, file.size);
    if (!MakeRoom(name, e - b)) {
      const std::uint64_t from = std::max(offset, lo);
      const std::uint64_t to = std::min(end, hi);
      storage.ReadAt(from, out.subspan(from - offset, to - from));
      b = e;
      continue;
    }
    run_.resize(hi - lo);
    storage.ReadAt(lo, run_);
    for (; b < e; ++b) {
      // Zeros past the file's end: what a later write past it leaves there, too.
      auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
      const std::uint64_t at = b * kBlock - lo;
      const std::uint64_t held = std::min(kBlock, run_.size() - at);
      std::memcpy(block.get(), run_.data() + at, held);
      std::memset(block.get() + held, 0, kBlock - held);
      copy_out(b, block.get());
      file.blocks.emplace(b, std::move(block));
      total_ += kBlock;
    }
  }
}

void KeptBytes::Wrote(const std::string& name, std::uint64_t mark,
                      const std::map<std::uint64_t, std::vector<std::uint8_t>>& extents) noexcept {
  auto it = files_.find(name);
  if (it == files_.end()) return;
  if (it->second.mark != mark) {
    DropFile(it);
    return;
  }
  File& file = it->second;
  for (const auto& [offset, bytes] : extents) {
    if (bytes.empty()) continue;
    const std::uint64_t end = offset + bytes.size();
    file.size = std::max(file.size, end);
    if (file.blocks.empty()) continue;
    for (std::uint64_t b = offset / kBlock; b <= (end - 1) / kBlock; ++b) {
      auto block = file.blocks.find(b);
      if (block == file.blocks.end()) continue;
      const std::uint64_t lo = std::max(offset, b * kBlock);
      const std::uint64_t hi = std::min(end, (b + 1) * kBlock);
      std::memcpy(block->second.get() + (lo - b * kBlock), bytes.data() + (lo - offset), hi - lo);
    }
  }
}

void KeptBytes::Retag(const std::string& name, std::uint64_t from, std::uint64_t to) noexcept {
  auto it = files_.find(name);
  if (it == files_.end()) return;
  if (it->second.mark == from) {
    it->second.mark = to;
  } else {
    DropFile(it);
  }
}

void KeptBytes::Drop(std::string_view name) noexcept {
  auto it = files_.find(name);
  if (it != files_.end()) DropFile(it);
}

void KeptBytes::Clear() noexcept {
  files_.clear();
  total_ = 0;
}

void KeptBytes::DropFile(ByFileName<File>::iterator it) noexcept {
  total_ -= it->second.blocks.size() * kBlock;
  files_.erase(it);
}

bool KeptBytes::MakeRoom(const std::string& keeping, std::uint64_t blocks) noexcept {
  const std::uint64_t needed = blocks * kBlock;
  if (needed > kMostBytes) return false;
  while (total_ + needed > kMostBytes) {
    // The largest other file goes first; the file read itself last, whole.
    auto largest = files_.end();
    for (auto it = files_.begin(); it != files_.end(); ++it)
      if (it->first != keeping && !it->second.blocks.empty() &&
          (largest == files_.end() || it->second.blocks.size() > largest->second.blocks.size()))
        largest = it;
    if (largest == files_.end()) {
      File& self = files_.find(keeping)->second;
      total_ -= self.blocks.size() * kBlock;
      self.blocks.clear();
      break;
    }
    DropFile(largest);
  }
  return true;
}

}  // namespace shelfward
