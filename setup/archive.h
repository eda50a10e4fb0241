// Backups as tar archives (the POSIX ustar format, readable by tar(1)) holding the plain files of
// one data folder, each under its bare name. The writer makes the archive under a temporary name
// and renames it only once it is complete and flushed; the reader trusts nothing in an archive: a
// member that is not a plain file with a plain name (no folder part, no "..") makes the whole
// archive unfit, before anything is unpacked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shelfward {

class TarWriter {
 public:
  // Starts `path` + ".part". The archive takes the name `path` at Finish, never over an existing
  // file. DiskError when it cannot be made.
  explicit TarWriter(std::filesystem::path path);
  // An archive not finished is removed.
  ~TarWriter();
  TarWriter(const TarWriter&) = delete;
  TarWriter& operator=(const TarWriter&) = delete;

  // Adds the regular file `file` as the member `name`, with its size, mode and time.
  void Add(const std::filesystem::path& file, const std::string& name);
  // Ends the archive, flushes it and gives it its name. DiskError on failure, also when a file
  // of that name appeared meanwhile.
  void Finish();

 private:
  void Write(const void* data, std::size_t size);

  std::filesystem::path path_, temp_;
  int fd_ = -1;
};

struct TarMember {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  unsigned mode = 0644;
};

// The members of an archive, every header checked. DamagedFile for an archive that is cut
// short, has a header whose check sum does not match, or holds anything but plain files with
// plain names (or one name twice). DiskError when it cannot be read.
std::vector<TarMember> ListArchive(const std::filesystem::path& archive);

// Unpacks every member into `folder` (which exists), each file flushed with its mode and time.
// The archive is listed (and so checked) first. DamagedFile or DiskError as above.
std::vector<TarMember> Unpack(const std::filesystem::path& archive,
                              const std::filesystem::path& folder);

}  // namespace shelfward
