// A file of an installation written whole before it takes its name: the bytes go to a
// temporary file beside it, are flushed to the disk, and only then is the temporary renamed to
// the real name, never over an existing file. An interrupted setup therefore leaves either no
// file or a complete one, and a rerun never takes a short file for a finished one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/bytes.h"
#include "console/files.h"

namespace shelfward {

class NewFile {
 public:
  // Starts the temporary file (the name + ".new", a leftover of an interrupted run is
  // replaced). DiskError when it cannot be created.
  NewFile(const DataDir& dir, std::string name);
  // A file not committed is removed again.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(ConstBytes bytes);
  // `count` copies of one record.
  void WriteRepeated(ConstBytes record, std::int64_t count);
  // Flushes, gives the file its name and makes the rename durable. False when a file of that
  // name appeared meanwhile: it is kept and the new bytes are dropped. DiskError on failure.
  bool Commit();

 private:
  void Flush();
  [[noreturn]] void Fail(const std::string& what);

  const DataDir& dir_;
  std::string name_;
  std::string temp_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace shelfward
