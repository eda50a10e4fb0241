// A file written whole before it takes its name: the bytes go to a temporary file beside it
// (the name + ".new"; a leftover of an interrupted run is replaced), are flushed to the disk, and
// only then does the temporary take the real name, and the rename is made durable. An
// interrupted writer therefore leaves the old file or none, never a short one. It works through
// the data folder's FileSystem, so a test's faulty file system can fail any of its steps.
//
//   NewFile file(dir, "Y2026.DAT");
//   file.WriteRepeated(empty.span(), 366);
//   if (!file.Commit()) ...            // a file of that name appeared meanwhile: it is kept
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/files.h"
#include "values/bytes.h"

namespace shelfward {

class NewFile {
 public:
  // Whether the commit may replace a file of the same name.
  enum class Existing { Keep, Replace };

  // Starts the temporary file. DiskError when it cannot be created.
  NewFile(const DataDir& dir, std::string name);
  // A file not committed is removed again.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(ConstBytes bytes);
  void Write(std::string_view text);
  // `count` copies of one record.
  void WriteRepeated(ConstBytes record, std::int64_t count);
  // Flushes the bytes and gives the file its name. With Existing::Keep a file of that name that
  // appeared meanwhile is never replaced: it stays as it is, the new bytes are dropped and the
  // result is false. DiskError on failure (the temporary is removed).
  bool Commit(Existing existing = Existing::Keep);
  // Flushes the bytes and leaves them under the temporary name (name + ".new") for the caller
  // to switch in later (store/installation.h, SwitchInNewFiles). DiskError on failure (the
  // temporary is removed).
  void Keep();

 private:
  void Flush();
  void Abandon() noexcept;

  const DataDir& dir_;
  std::string name_;
  std::filesystem::path temp_;
  std::unique_ptr<Storage> out_;
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace shelfward
