/*
 * Works out which states of a data folder a power cut could leave, and tests that a start recovers
 * each of them. PowerCutFileSystem makes changes on the real files and keeps beside them the bytes
 * and names that are durable, plus the changes made since, in order. Before a flush takes effect,
 * TakeCut combines kept, lost and torn changes into folder images. RunPowerCuts runs the operation
 * once to collect the images, then writes each to the folder, runs the recovery and compares the
 * result with the states before and after. Files are followed by node number because their names
 * can change.
 */
#include "store/testing/power_cut.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>

#include "store/operation.h"
#include "store/testing/fault_test_kit.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

// Unit, counted from the start of the file, in which TakeCut loses or tears a write.
constexpr std::uint64_t kSector = 512;

// A file opened through the model: the real file's changes, reported to the model.
class RecordedStorage : public Storage {
 public:
  RecordedStorage(PowerCutFileSystem& model, int node, std::unique_ptr<Storage> real)
      : model_(model), node_(node), real_(std::move(real)) {}
  std::uint64_t Size() override { return real_->Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    real_->ReadAt(offset, out);
  }
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override {
    // The real change comes first, here and in the two methods below: one that throws is never
    // reported to the model.
    real_->WriteAt(offset, in);
    model_.Written(node_, offset, in);
  }
  void Truncate(std::uint64_t size) override {
    real_->Truncate(size);
    model_.Cut(node_, size);
  }
  void Sync() override {
    real_->Sync();
    model_.Flushed(node_);
  }

 private:
  PowerCutFileSystem& model_;
  // A number rather than a name, so the file is still found after a rename while it is open. Nodes
  // are only ever appended, which keeps the number valid.
  int node_;
  std::unique_ptr<Storage> real_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ImageFile ImageOf(const std::string& bytes) {
  // Trailing zeros are kept only as a length, which keeps images of mostly empty files small: "AB"
  // followed by two zero bytes becomes head "AB" and size 4.
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == 0) --end;
  return {bytes.substr(0, end), bytes.size()};
}

void Apply(std::string& bytes, bool cut, std::uint64_t offset, const std::string& data) {
  // For a cut, offset is the new length; a length past the end adds zeros.
  if (cut) {
    bytes.resize(static_cast<std::size_t>(offset));
    return;
  }
  const std::size_t end = static_cast<std::size_t>(offset) + data.size();
  // A write beyond the end leaves a gap of zeros: 2 bytes at 5 in a 3-byte file give 7 bytes, with
  // bytes 3 and 4 zero.
  if (bytes.size() < end) bytes.resize(end);
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// `to` with bytes [from, end) as `was` held them (zeros past its end).
void TakeBack(std::string& to, const std::string& was, std::uint64_t from, std::uint64_t end) {
  // The length of `to` does not change, so lost growth shows as zeros. With 3 bytes in `was` and 8
  // in `to`, taking back [2, 6) restores byte 2 and zeroes bytes 3 to 5.
  for (std::uint64_t b = from; b < end && b < to.size(); ++b)
    to[static_cast<std::size_t>(b)] = b < was.size() ? was[static_cast<std::size_t>(b)] : '\0';
}

void WriteImage(const fs::path& folder, const FolderImage& image) {
  // Sub-folders whose names are not in the image go too, with all they hold.
  for (const auto& entry : fs::directory_iterator(folder))
    if (image.count(entry.path().filename().string()) == 0) fs::remove_all(entry.path());
  for (const auto& [name, file] : image) {
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << file.head;
    // Growing the file puts back the zeros that ImageOf left out of the head.
    fs::resize_file(folder / name, file.size);
  }
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : "; ") + l;
  return s;
}

}  // namespace

PowerCutFileSystem::PowerCutFileSystem(const fs::path& folder, PowerCutOptions options)
    : folder_(folder), options_(std::move(options)) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    // What the folder holds at construction counts as durable, with no change pending.
    nodes_.push_back({name, ReadFile(entry.path()), {}});
    names_[name] = static_cast<int>(nodes_.size()) - 1;
  }
  durable_names_ = names_;
}

PowerCutFileSystem::~PowerCutFileSystem() = default;

int PowerCutFileSystem::NodeOf(const std::string& name) {
  auto it = names_.find(name);
  if (it != names_.end()) return it->second;
  // Made outside the file system (none of the programs' files should be): durable as it is.
  nodes_.push_back({name, ReadFile(folder_ / name), {}});
  const int node = static_cast<int>(nodes_.size()) - 1;
  // No entry is recorded for this file, so its name must enter the durable names as well;
  // otherwise images would lack it until the folder's next flush.
  names_[name] = durable_names_[name] = node;
  return node;
}

std::unique_ptr<Storage> PowerCutFileSystem::Open(const fs::path& path, bool create) {
  const std::string name = path.filename().string();
  std::error_code ec;
  // Must be asked before the real open, which creates the file and would make it look old.
  const bool made = create && !fs::exists(path, ec);
  std::unique_ptr<Storage> real = real_.Open(path, create);
  int node;
  if (made) {
    nodes_.push_back({name, "", {}});
    node = static_cast<int>(nodes_.size()) - 1;
    names_[name] = node;
    // A new file starts with empty durable bytes and a name that is not durable yet: until the
    // folder is flushed, a cut can lose the file even if its own bytes were flushed.
    entries_.push_back({Entry::Create, name, "", node});
  } else {
    node = NodeOf(name);
  }
  return std::make_unique<RecordedStorage>(*this, node, std::move(real));
}

void PowerCutFileSystem::Rename(const fs::path& from, const fs::path& to) {
  real_.Rename(from, to);
  const std::string a = from.filename().string(), b = to.filename().string();
  const int node = NodeOf(a);
  names_.erase(a);
  // Only the current names change. A file replaced here keeps its node, and the durable names
  // still lead to it until the folder's flush, so an image can bring the old file back.
  names_[b] = node;
  nodes_[static_cast<std::size_t>(node)].name = b;
  entries_.push_back({Entry::Rename, a, b, node});
}

bool PowerCutFileSystem::RenameNoReplace(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // With the target already there, the real file system decides and the model records nothing.
  if (fs::exists(to, ec)) return real_.RenameNoReplace(from, to);
  // Looked up before the move, because NodeOf reads a file it does not know under its old name.
  const int node = NodeOf(from.filename().string());
  if (!real_.RenameNoReplace(from, to)) return false;
  const std::string a = from.filename().string(), b = to.filename().string();
  names_.erase(a);
  names_[b] = node;
  nodes_[static_cast<std::size_t>(node)].name = b;
  entries_.push_back({Entry::Rename, a, b, node});
  return true;
}

void PowerCutFileSystem::Remove(const fs::path& path) {
  real_.Remove(path);
  const std::string name = path.filename().string();
  // The entry carries no node, as undoing a removal only needs the name still present in the
  // durable names. A name the model does not know adds no entry.
  if (names_.erase(name) != 0) entries_.push_back({Entry::Remove, name, "", -1});
}

bool PowerCutFileSystem::Skipped(const std::string& name, int& count) {
  // Skipped flushes are counted too, and the test's function sees the first one as 1. An empty
  // name stands for the folder.
  ++count;
  const bool skip = options_.skip_flush && options_.skip_flush(name, count);
  flushes_.push_back("flush " + (name.empty() ? std::string("folder") : name) +
                     (skip ? " (skipped)" : ""));
  return skip;
}

void PowerCutFileSystem::SyncFolder(const fs::path& folder) {
  real_.SyncFolder(folder);
  // The cut comes first, while the changes this flush would make durable can still be lost. The
  // number is one ahead because Skipped has not counted this flush yet. A skipped flush leaves the
  // entries in place for later cuts to lose.
  TakeCut("before the folder's flush " + std::to_string(folder_flushes_ + 1));
  if (Skipped("", folder_flushes_)) return;
  durable_names_ = names_;
  entries_.clear();
}

std::optional<std::uint64_t> PowerCutFileSystem::FreeBytes(const fs::path& folder) {
  // Lets a test set the free space the program sees, whatever the real disk has.
  if (options_.free_bytes) return options_.free_bytes;
  return real_.FreeBytes(folder);
}

void PowerCutFileSystem::Written(int node, std::uint64_t offset,
                                 std::span<const std::uint8_t> bytes) {
  // The bytes are copied, since the caller's buffer need not outlive the write while the change
  // stays pending until a flush.
  nodes_[static_cast<std::size_t>(node)].pending.push_back(
      {false, offset, std::string(bytes.begin(), bytes.end())});
}

void PowerCutFileSystem::Cut(int node, std::uint64_t size) {
  // The new length travels in the offset field, where Apply expects it.
  nodes_[static_cast<std::size_t>(node)].pending.push_back({true, size, {}});
}

void PowerCutFileSystem::Flushed(int node) {
  Node& n = nodes_[static_cast<std::size_t>(node)];
  TakeCut("before flush " + std::to_string(n.flushes + 1) + " of " + n.name);
  if (Skipped(n.name, n.flushes)) return;
  // Folds the pending changes into the durable bytes, so this has to come before they are cleared.
  n.durable = Prefix(n, n.pending.size());
  n.pending.clear();
}

// The contents after the first k pending changes: k = 0 gives the durable bytes, k =
// pending.size() the file as the program sees it.
std::string PowerCutFileSystem::Prefix(const Node& n, std::size_t k) const {
  std::string bytes = n.durable;
  for (std::size_t i = 0; i < k; ++i)
    Apply(bytes, n.pending[i].cut, n.pending[i].offset, n.pending[i].bytes);
  return bytes;
}

void PowerCutFileSystem::CutNow(const std::string& where) { TakeCut(where); }

// Builds one image from the durable names with the first `entries` name changes applied. A node
// listed in `bytes` gets those contents; the others get all their pending changes or none, as
// `kept` says. `what` describes the cut for the report.
void PowerCutFileSystem::AddImage(const std::map<int, std::string>& bytes, bool kept,
                                  std::size_t entries, const std::string& what) {
  std::map<std::string, int> names = durable_names_;
  for (std::size_t i = 0; i < entries; ++i) {
    const Entry& e = entries_[i];
    if (e.kind == Entry::Create) {
      names[e.name] = e.node;
    } else if (e.kind == Entry::Rename) {
      names.erase(e.name);
      names[e.to] = e.node;
    } else {
      names.erase(e.name);
    }
  }
  FolderImage image;
  for (const auto& [name, node] : names) {
    auto it = bytes.find(node);
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    image[name] = ImageOf(it != bytes.end() ? it->second
                          : kept            ? Prefix(n, n.pending.size())
                                            : n.durable);
  }
  images_.emplace(std::move(image), what);
}

void PowerCutFileSystem::TakeCut(const std::string& where) {
  // Off while a test prepares its folder; changes are still recorded then, but no images are made.
  if (!cutting_) return;
  const std::string at = "cut " + where + ": ";
  std::vector<int> dirty;
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (!nodes_[i].pending.empty()) dirty.push_back(static_cast<int>(i));
  std::vector<bool> folder_choices{true};
  // Losing the name changes is a separate case only when some are pending. File contents and
  // folder entries are varied independently, as flushing one does not flush the other.
  if (!entries_.empty()) folder_choices.push_back(false);
  for (bool folder_kept : folder_choices) {
    const std::size_t entries = folder_kept ? entries_.size() : 0;
    const std::string folder = folder_kept ? "" : "; the folder's entries lost";
    AddImage({}, true, entries, at + "all kept" + folder);
    AddImage({}, false, entries, at + "all lost" + folder);
    for (int d : dirty) {
      const Node& n = nodes_[static_cast<std::size_t>(d)];
      std::vector<std::string> prefix;
      for (std::size_t k = 0; k <= n.pending.size(); ++k) prefix.push_back(Prefix(n, k));
      const std::string of = std::to_string(n.pending.size()) + " of " + n.name;
      // prefix.front() is the durable content and prefix.back() the full one, so this pair sets a
      // single file against all the others.
      AddImage({{d, prefix.front()}}, true, entries, at + n.name + " lost" + folder);
      AddImage({{d, prefix.back()}}, false, entries, at + n.name + " alone kept" + folder);
      // Both ends are left out: no change kept is the "lost" image and all changes kept the "all
      // kept" one. Three pending changes give k = 1 and 2.
      for (std::size_t k = 1; k < n.pending.size(); ++k)
        AddImage({{d, prefix[k]}}, true, entries,
                 at + "changes 1.." + std::to_string(k) + " of " + of + " kept" + folder);
      for (std::size_t i = 0; i < n.pending.size(); ++i) {
        const Change& c = n.pending[i];
        // An empty write has no last byte, and at offset 0 the subtraction below would wrap
        // around. Cuts are lost only as part of a prefix.
        if (c.cut || c.bytes.empty()) continue;
        // For 100 bytes at offset 500, the last byte is 599, so first is 0 and last is 1.
        const std::uint64_t first = c.offset / kSector;
        const std::uint64_t last = (c.offset + c.bytes.size() - 1) / kSector;
        // Starts from the full content, so later changes elsewhere survive this loss; later ones
        // in the same sectors are taken back with it.
        std::string lost = prefix.back();
        TakeBack(lost, prefix[i], first * kSector, (last + 1) * kSector);
        AddImage({{d, lost}}, true, entries,
                 at + "change " + std::to_string(i + 1) + " of " + of + " lost" + folder);
        if (first == last) continue;
        // Later changes are absent here, and the first half of the sectors is kept, rounded down.
        // In the example above the split falls at 512: bytes 500 to 511 are new and 512 to 599
        // old. Three sectors keep only the first.
        std::string torn = prefix[i + 1];
        TakeBack(torn, prefix[i], (first + (last - first + 1) / 2) * kSector,
                 c.offset + c.bytes.size());
        AddImage({{d, torn}}, true, entries,
                 at + "change " + std::to_string(i + 1) + " of " + of + " torn" + folder);
      }
    }
  }
  // Name changes are also cut partway, in their order, with all file contents kept. None and all
  // of them were covered above.
  for (std::size_t p = 1; p < entries_.size(); ++p)
    AddImage({}, true, p,
             at + "the folder's entries 1.." + std::to_string(p) + " of " +
                 std::to_string(entries_.size()) + " kept");
}

std::string PowerCutReport::Table(const std::string& operation, bool header) const {
  std::ostringstream out;
  if (header)
    out << "| operation | images | before | after | other | before with a .new left |\n"
        << "|---|---|---|---|---|---|\n";
  out << "| " << operation << " | " << images << " | " << before << " | " << after << " | " << other
      << " | " << leftovers << " |\n";
  return out.str();
}

PowerCutReport RunPowerCuts(const Installation& inst, const PowerCutTest& test) {
  const fs::path folder = inst.dir.root();
  inst.dir.Checkpoint();
  // Built after the checkpoint, because the constructor takes the folder's contents as durable.
  auto model = std::make_shared<PowerCutFileSystem>(folder, test.options);
  std::map<std::string, std::string> before;
  {
    Installation live{DataDir(folder), inst.caps};
    live.dir.SetFileSystem(model);
    // Runs through the model without cuts; changes it leaves unflushed are still pending at the
    // first cut and can be lost there.
    if (test.prepare) test.prepare(live);
    before = FolderSnapshot(folder);
    // The comparison comes after a recovery, so a journal still open at this point is not part of
    // the before state.
    before.erase(std::string(kJournalName));
    model->TakeCuts(true);
    model->CutNow("at the start");
    test.operation(live);
    live.dir.Checkpoint();
    model->CutNow("at the end");
    model->TakeCuts(false);
  }
  const auto after = FolderSnapshot(folder);
  // The check's findings on the two good states serve as the baseline: a finding the folder has
  // anyway is not held against an image.
  auto findings = [&](const std::map<std::string, std::string>& state) {
    RestoreFolder(folder, state);
    return test.check ? test.check(Installation{DataDir(folder), inst.caps})
                      : std::vector<std::string>{};
  };
  const std::vector<std::string> before_findings = findings(before);
  const std::vector<std::string> after_findings = findings(after);

  PowerCutReport report;
  for (const auto& [image, how] : model->Images()) {
    ++report.images;
    WriteImage(folder, image);
    std::string trouble;
    try {
      // A failed start is noted as trouble, and the loop goes on to the next image.
      RecoverInterruptedOperation(DataDir(folder), test.bounds);
    } catch (const std::exception& e) {
      trouble = std::string("the start failed: ") + e.what();
    }
    auto now = FolderSnapshot(folder);
    // A whole file written through its ".new" temporary (console/new_file.h) and cut before its
    // rename leaves the temporary: the next writer of the file replaces it, and the check passes
    // it by. Counted, then left out of the comparison.
    bool leftover = false;
    for (auto it = now.begin(); it != now.end();) {
      const bool temp = it->first.ends_with(".new") && before.count(it->first) == 0 &&
                        after.count(it->first) == 0;
      leftover = leftover || temp;
      it = temp ? now.erase(it) : std::next(it);
    }
    const bool is_before = trouble.empty() && now == before;
    // When both states are equal the image counts as before, so no image is counted twice.
    const bool is_after = trouble.empty() && !is_before && now == after;
    if (is_before || is_after) {
      const std::vector<std::string> found =
          test.check ? test.check(Installation{DataDir(folder), inst.caps})
                     : std::vector<std::string>{};
      // Right files are not enough: findings that differ from the baseline move the image to the
      // others.
      if (found != (is_before ? before_findings : after_findings))
        trouble = "the check found: " + Joined(found);
    } else if (trouble.empty()) {
      auto differs = [&now](const std::map<std::string, std::string>& state) {
        std::string names;
        for (const auto& [name, bytes] : now)
          if (auto it = state.find(name); it == state.end() || it->second != bytes)
            names += " " + name;
        for (const auto& [name, bytes] : state)
          if (now.count(name) == 0) names += " " + name + " (missing)";
        return names;
      };
      trouble = "neither before nor after: against before" + differs(before) + "; against after" +
                differs(after);
    }
    if (!trouble.empty()) {
      ++report.other;
      // Joins how the image was cut to what went wrong, which is enough to find the failing flush
      // and change.
      report.others.push_back(how + " -> " + trouble);
    } else if (is_before) {
      ++report.before;
      // A subset of the before count, not a further outcome; before, after and other add up to
      // images.
      if (leftover) ++report.leftovers;
    } else {
      ++report.after;
    }
  }
  // The images have overwritten the folder many times, so it is put back to the state the
  // completed operation left.
  RestoreFolder(folder, after);
  return report;
}

}  // namespace shelfward
