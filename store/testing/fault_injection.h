// A file system for tests that fails or stops at its Nth change, over the real files of a data
// folder. A change is every write, cut, flush, creation, rename and removal, of any file of the
// folder, counted together in the order the program makes them.
//
//   auto faults = std::make_shared<FaultyFileSystem>(FaultKind::Crash, 7);
//   DataDir dir(folder);
//   dir.SetFileSystem(faults);   // every file opened through `dir` (and its copies) counts
//
// FailOnce   the Nth change fails with DiskError (an I/O error); later ones succeed.
// DiskFull   from the Nth change on, every change that needs more room (a write past a file's
//            end, a new file) fails with DiskError; writes in place, cuts and removals succeed.
// Crash      the Nth change throws SimulatedCrash and neither it nor any later change is made:
//            the files stay as a killed program leaves them (what the operating system already
//            holds stays; no power cut is modelled).
// None       nothing fails; the changes are only counted.
//
// RunFaultTests (store/testing/fault_test_kit.h) drives an operation through every N of each kind.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "store/files.h"

namespace shelfward {

enum class FaultKind { None, FailOnce, DiskFull, Crash };

const char* FaultKindName(FaultKind kind);

// Thrown at a simulated crash. Not a std::exception, so no handler of the program's takes it for
// a failure it could report and go on from.
struct SimulatedCrash {};

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FaultKind kind = FaultKind::None, int at = 0) : kind_(kind), at_(at) {}

  // Changes counted so far.
  int Changes() const { return changes_; }
  // Whether the fault happened (a change failed or the crash came).
  bool Hit() const { return hit_; }
  bool Crashed() const { return crashed_; }

  // Called before each change: whether to make it (false after a crash); throws at the fault.
  bool Step(bool needs_room, const std::string& what);

  std::unique_ptr<Storage> Open(const std::filesystem::path& path, bool create) override;
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void Remove(const std::filesystem::path& path) override;
  void SyncFolder(const std::filesystem::path& folder) override;
  std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) override {
    return real_.FreeBytes(folder);
  }

 private:
  RealFileSystem real_;
  FaultKind kind_;
  int at_;
  int changes_ = 0;
  bool hit_ = false;
  bool crashed_ = false;
};

// A file system whose writes of a file fail with DiskError while `fails` says so (the file's
// name, and how many writes of that file came before); everything else is the real one's.
class FailingFileSystem : public FileSystem {
 public:
  std::function<bool(const std::string& name, int before)> fails = [](const std::string&, int) {
    return false;
  };

  std::unique_ptr<Storage> Open(const std::filesystem::path& path, bool create) override;
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    real_.Rename(from, to);
  }
  bool RenameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    return real_.RenameNoReplace(from, to);
  }
  void Remove(const std::filesystem::path& path) override { real_.Remove(path); }
  void SyncFolder(const std::filesystem::path& folder) override { real_.SyncFolder(folder); }
  std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) override {
    return real_.FreeBytes(folder);
  }

 private:
  class Failing;
  RealFileSystem real_;
  std::map<std::string, int> writes_;
};

}  // namespace shelfward
