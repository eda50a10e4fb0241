#include "console/operation.h"

#include <fstream>
#include <iterator>

#include "console/errors.h"

namespace shelfward {

OperationScope::OperationScope(const DataDir& dir, std::initializer_list<RecordFile*> files)
    : dir_(dir) {
  OperationScope*& active = dir_.ActiveScope();
  if (active != nullptr) {
    outer_ = active;
  } else {
    active = this;
  }
  for (RecordFile* f : files) Attach(*f);
}

OperationScope::~OperationScope() {
  if (outer_ != nullptr || done_) return;
  RollBack();
  Detach();
}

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

void OperationScope::BeforeWrite(RecordFile& file, std::int64_t n) {
  auto key = std::make_pair(&file, n);
  if (saved_.count(key) != 0) return;
  std::vector<std::uint8_t> old(file.RecordLength());
  bool existed = n <= file.Count();
  if (existed) file.Read(n, old);
  // A record past the end (an editor's growing file) has no old bytes: an empty vector.
  if (!existed) old.clear();
  saved_.emplace(key, std::move(old));
  order_.push_back(key);
}

void OperationScope::ReplaceSettingLine(std::string_view name, std::string_view line) {
  if (outer_ != nullptr) {
    outer_->ReplaceSettingLine(name, line);
    return;
  }
  SavedSetting saved{std::string(name), dir_.Exists(name), {}};
  if (saved.existed) {
    std::ifstream in(dir_.PathOf(name), std::ios::binary);
    if (!in) throw DiskError("cannot read " + std::string(name));
    saved.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  settings_.push_back(std::move(saved));
  dir_.ReplaceSettingLine(name, line);
}

void OperationScope::Commit() {
  if (outer_ != nullptr || done_) return;
  try {
    for (RecordFile* f : files_) f->Sync();
  } catch (...) {
    RollBack();
    Detach();
    done_ = true;
    throw;
  }
  Detach();
  done_ = true;
}

void OperationScope::RollBack() noexcept {
  // Newest first, so a record written twice gets its oldest bytes back.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const auto& old = saved_[*it];
    if (old.empty()) continue;  // appended record: nothing to put back in place
    try {
      it->first->SetScope(nullptr);
      it->first->Write(it->second, old);
    } catch (...) {
    }
  }
  for (auto it = settings_.rbegin(); it != settings_.rend(); ++it) {
    try {
      if (it->existed) {
        dir_.ReplaceWhole(it->name, it->content);
      } else {
        std::error_code ec;
        std::filesystem::remove(dir_.PathOf(it->name), ec);
      }
    } catch (...) {
    }
  }
  for (RecordFile* f : files_) {
    try {
      f->Sync();
    } catch (...) {
    }
  }
}

void OperationScope::Detach() noexcept {
  for (RecordFile* f : files_) f->SetScope(nullptr);
  files_.clear();
  if (dir_.ActiveScope() == this) dir_.ActiveScope() = nullptr;
}

}  // namespace shelfward
