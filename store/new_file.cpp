#include "store/new_file.h"

#include <algorithm>

#include "store/operation.h"
#include "store/record_backend.h"

namespace shelfward {
namespace {

// Bytes gathered before each write: large enough that a file of megabytes takes a few writes.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

NewFile::NewFile(const DataDir& dir, std::string name)
    : dir_(dir), name_(std::move(name)), temp_(dir.PathOf(name_ + ".new")) {
  if (dir_.Backend() != nullptr && !IsTillsOwnFile(name_)) {
    // A database shop: the bytes are gathered and made whole in one transaction at Commit.
    backend_ = dir_.Backend();
    out_ = std::make_unique<MemoryStorage>();
    return;
  }
  out_ = dir_.files().Open(temp_, /*create=*/true);
  try {
    out_->Truncate(0);
  } catch (...) {
    Abandon();
    throw;
  }
  buffer_.reserve(kChunk);
}

NewFile::~NewFile() {
  if (out_) Abandon();
}

void NewFile::Abandon() noexcept {
  out_.reset();
  if (backend_ != nullptr) return;
  try {
    dir_.files().Remove(temp_);
  } catch (...) {
  }
}

void NewFile::Flush() {
  if (buffer_.empty()) return;
  try {
    out_->WriteAt(written_, buffer_);
  } catch (...) {
    Abandon();
    throw;
  }
  written_ += buffer_.size();
  buffer_.clear();
}

void NewFile::Write(ConstBytes bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kChunk - buffer_.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (buffer_.size() == kChunk) Flush();
  }
}

void NewFile::Write(std::string_view text) {
  Write(ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void NewFile::WriteRepeated(ConstBytes record, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) Write(record);
}

void NewFile::Keep() {
  Flush();
  try {
    out_->Sync();
    out_.reset();
  } catch (...) {
    Abandon();
    throw;
  }
}

bool NewFile::Commit(Existing existing) {
  Flush();
  if (backend_ != nullptr) {
    std::vector<std::uint8_t> bytes = static_cast<MemoryStorage&>(*out_).bytes();
    out_.reset();
    return backend_->CreateWhole(name_, bytes, existing == Existing::Replace);
  }
  // A file replaced under a holder of its change mark (store/operation.h) is another file.
  dir_.Writes().NoteReplaced(name_);
  try {
    out_->Sync();
    out_.reset();
    const std::filesystem::path target = dir_.PathOf(name_);
    if (existing == Existing::Replace) {
      dir_.files().Rename(temp_, target);
    } else if (!dir_.files().RenameNoReplace(temp_, target)) {
      Abandon();
      return false;
    }
  } catch (...) {
    Abandon();
    throw;
  }
  // Make the rename itself durable.
  dir_.files().SyncFolder(dir_.root());
  return true;
}

}  // namespace shelfward
