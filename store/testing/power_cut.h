// Power cuts, for tests: a file system over the real files of a data folder that records every
// change and flush the program makes, and from that record the folder images a power cut could
// leave behind; and a runner that starts each image as the next program would and sorts what it
// finds into "before the operation", "after it" and anything else.
//
// The model. A file's bytes are durable as of its last flush (Sync, SyncData); the folder's
// entries (files created, renamed, removed) as of the folder's last flush. A cut is taken just
// before each flush and at the end; at each cut the unflushed changes may be
//   - all kept (what a killed program leaves) or all lost, files and folder alike;
//   - lost for one file only, or kept for one file only;
//   - kept up to some change of one file (its later ones lost);
//   - kept but for one write, whose 512-byte sectors hold what they held before it (a write
//     that made the file longer then leaves the length and loses the bytes: zeros);
//   - kept up to one write that is torn: its first half of whole sectors kept, the rest not;
//   - the folder's entries kept up to some change of it, every file's bytes kept;
//   - with every file variant above, the folder's unflushed entries lost as well.
// Sectors are written whole, so a write within one sector is never torn. The images are
// deduplicated; the enumeration is deterministic.
//
// To show that a flush is needed, the file system can be told to take the Nth flush of a file
// (or of the folder) as not made (PowerCutOptions::skip_flush).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/operation.h"

namespace shelfward {

struct PowerCutOptions {
  // Whether the model takes the `nth` flush (from 1) of `name` as not made; `name` is a file's
  // name, or "" for the folder. The flush itself still happens on the real file system.
  std::function<bool(const std::string& name, int nth)> skip_flush{};
  // What FreeBytes tells (none: the real file system's figure).
  std::optional<std::uint64_t> free_bytes{};
};

// One file of an image: its bytes up to the last one that is not zero, and its length.
struct ImageFile {
  std::string head;
  std::uint64_t size = 0;
  auto operator<=>(const ImageFile&) const = default;
};
using FolderImage = std::map<std::string, ImageFile>;

class PowerCutFileSystem : public FileSystem {
 public:
  // The folder's files as they are now count as durable.
  PowerCutFileSystem(const std::filesystem::path& folder, PowerCutOptions options = {});
  ~PowerCutFileSystem() override;

  // Cuts are taken only while on (off at first).
  void TakeCuts(bool on) { cutting_ = on; }
  // Takes a cut now (the start, the end).
  void CutNow(const std::string& where);
  // The cut images so far, each with the first cut and variant that made it.
  const std::map<FolderImage, std::string>& Images() const { return images_; }
  // The flushes so far, in order: "flush NAME" or "flush folder", "(skipped)" after a skipped one.
  const std::vector<std::string>& Flushes() const { return flushes_; }

  std::unique_ptr<Storage> Open(const std::filesystem::path& path, bool create) override;
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void Remove(const std::filesystem::path& path) override;
  void SyncFolder(const std::filesystem::path& folder) override;
  std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) override;

  // Called by the files it opened.
  void Written(int node, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  void Cut(int node, std::uint64_t size);
  void Flushed(int node);

 private:
  struct Change {
    bool cut;  // a cut to `offset` bytes; else a write of `bytes` at `offset`
    std::uint64_t offset;
    std::string bytes;
  };
  struct Node {
    std::string name;     // its name when last seen, for the variants' descriptions
    std::string durable;  // the bytes as of its last flush
    std::vector<Change> pending;
    int flushes = 0;
  };
  struct Entry {
    enum Kind { Create, Rename, Remove } kind;
    std::string name, to;
    int node = -1;
  };

  int NodeOf(const std::string& name);
  bool Skipped(const std::string& name, int& count);
  // Takes the cut images of the current state.
  void TakeCut(const std::string& where);
  // A file's bytes with its first `k` unflushed changes made.
  std::string Prefix(const Node& n, std::size_t k) const;
  void AddImage(const std::map<int, std::string>& bytes, bool folder_kept, std::size_t entries,
                const std::string& what);

  std::filesystem::path folder_;
  PowerCutOptions options_;
  RealFileSystem real_;
  std::vector<Node> nodes_;
  std::map<std::string, int> durable_names_;  // the folder's entries as of its last flush
  std::map<std::string, int> names_;          // as they are now
  std::vector<Entry> entries_;                // the folder's unflushed changes
  int folder_flushes_ = 0;
  bool cutting_ = false;
  int cuts_ = 0;
  std::map<FolderImage, std::string> images_;
  std::vector<std::string> flushes_;
};

// What starting every image of one operation found.
struct PowerCutReport {
  int images = 0;
  int before = 0;
  int after = 0;
  int other = 0;
  int leftovers = 0;  // of the before images, those with a whole file's ".new" temporary left
  std::vector<std::string> others;  // how each other image was made and what it left
  // "| operation | images | before | after | other | leftovers |" lines, a header first.
  std::string Table(const std::string& operation, bool header = true) const;
};

struct PowerCutTest {
  // Run first, in the same program, without cuts (operations that fill a journal, say).
  std::function<void(const Installation&)> prepare{};
  // The operation: opens its files through the installation's folder.
  std::function<void(const Installation&)> operation{};
  // The start-up recovery's bounds.
  JournalBounds bounds{};
  // The integrity check; an image's findings must be those of the state it starts to.
  std::function<std::vector<std::string>(const Installation&)> check{};
  PowerCutOptions options{};
};

// Runs the operation once under the model (then gives the folder up as a program does at its
// end: a checkpoint), starts every image (RecoverInterruptedOperation) and compares the folder
// byte for byte with the states before and after. The folder is left in the after state.
PowerCutReport RunPowerCuts(const Installation& inst, const PowerCutTest& test);

}  // namespace shelfward
