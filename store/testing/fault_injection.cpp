/*
 * Counts the changes a program makes to a data folder and turns a chosen one into an error or a
 * stop. FaultyFileSystem passes its own changes and those of the files it opened through Step,
 * which lets them go ahead, has them skipped or throws, before the real file system is called.
 * Reads and sizes bypass Step. An opened file keeps a reference to its file system, which must
 * outlive it. FailingFileSystem uses the same forwarding base but asks a test's predicate, for
 * writes alone.
 */
#include "store/testing/fault_injection.h"

#include <span>
#include <utility>

#include "values/errors.h"

namespace shelfward {
namespace {

// A real file seen through a test's file system: its reads and size as they are; the changes
// the file system looks at first are overridden.
class ForwardingStorage : public Storage {
 public:
  ForwardingStorage(std::unique_ptr<Storage> real, std::string name)
      : real_(std::move(real)), name_(std::move(name)) {}
  std::uint64_t Size() override { return real_->Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    real_->ReadAt(offset, out);
  }

 protected:
  std::unique_ptr<Storage> real_;
  std::string name_;
};

// A real file whose changes go through the fault plan first.
class FaultyStorage : public ForwardingStorage {
 public:
  FaultyStorage(FaultyFileSystem& plan, std::unique_ptr<Storage> real, std::string name)
      : ForwardingStorage(std::move(real), std::move(name)), plan_(plan) {}

  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override {
    // A write needs room only when it ends past the current size: in a 100-byte file, 10 bytes at
    // 90 fit in place, while at 91 they need room.
    if (plan_.Step(offset + in.size() > real_->Size(), "cannot write " + name_))
      real_->WriteAt(offset, in);
  }
  void Truncate(std::uint64_t size) override {
    if (plan_.Step(size > real_->Size(), "cannot cut " + name_)) real_->Truncate(size);
  }
  void Sync() override {
    if (plan_.Step(false, "cannot flush " + name_)) real_->Sync();
  }

 private:
  FaultyFileSystem& plan_;
};

}  // namespace

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::None:
      return "none";
    case FaultKind::FailOnce:
      return "failed write";
    case FaultKind::DiskFull:
      return "disk full";
    case FaultKind::Crash:
      break;
  }
  return "crash";
}

bool FaultyFileSystem::Step(bool needs_room, const std::string& what) {
  // Changes after a crash are dropped and not counted, so clean-up code that runs while the
  // exception unwinds cannot alter the files.
  if (crashed_) return false;
  ++changes_;
  if (kind_ == FaultKind::None || changes_ < at_) return true;
  switch (kind_) {
    case FaultKind::FailOnce:
      // Equality makes the failure happen once: with at_ 3, change 4 also gets here and passes.
      if (changes_ != at_) return true;
      hit_ = true;
      throw DiskError(what + ": Input/output error (simulated)");
    case FaultKind::DiskFull:
      // hit_ stays false while no change from at_ on needs room, which tells the caller that the
      // fault had no effect.
      if (!needs_room) return true;
      hit_ = true;
      throw DiskError(what + ": No space left on device (simulated)");
    case FaultKind::Crash:
      hit_ = true;
      crashed_ = true;
      throw SimulatedCrash{};
    case FaultKind::None:
      break;
  }
  return true;
}

std::unique_ptr<Storage> FaultyFileSystem::Open(const std::filesystem::path& path, bool create) {
  std::error_code ec;
  if (create && !std::filesystem::exists(path, ec)) {
    // Opening an existing file is not a change. A skipped creation has no file to hand back, so
    // after a crash this throws again.
    if (!Step(true, "cannot create " + path.filename().string())) throw SimulatedCrash{};
  }
  return std::make_unique<FaultyStorage>(*this, real_.Open(path, create), path.filename().string());
}

void FaultyFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (Step(false, "cannot replace " + to.filename().string())) real_.Rename(from, to);
}

bool FaultyFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  // After a crash the answer is true, as if the move had been made, though nothing is moved.
  if (!Step(false, "cannot create " + to.filename().string())) return true;
  return real_.RenameNoReplace(from, to);
}

void FaultyFileSystem::Remove(const std::filesystem::path& path) {
  if (Step(false, "cannot remove " + path.filename().string())) real_.Remove(path);
}

void FaultyFileSystem::SyncFolder(const std::filesystem::path& folder) {
  if (Step(false, "cannot flush the folder " + folder.string())) real_.SyncFolder(folder);
}

class FailingFileSystem::Failing : public ForwardingStorage {
 public:
  Failing(FailingFileSystem& fs, std::unique_ptr<Storage> real, std::string name)
      : ForwardingStorage(std::move(real), std::move(name)), fs_(fs) {}
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override {
    // The count rises whether or not the write fails, so the predicate sees 0, 1, 2 and so on. It
    // is kept by file name, so reopening a file continues it.
    if (fs_.fails(name_, fs_.writes_[name_]++))
      throw DiskError("cannot write " + name_ + " (simulated)");
    real_->WriteAt(offset, in);
  }
  void Truncate(std::uint64_t size) override { real_->Truncate(size); }
  void Sync() override { real_->Sync(); }

 private:
  FailingFileSystem& fs_;
};

std::unique_ptr<Storage> FailingFileSystem::Open(const std::filesystem::path& path, bool create) {
  return std::make_unique<Failing>(*this, real_.Open(path, create), path.filename().string());
}

}  // namespace shelfward
