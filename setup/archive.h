// Backups as gzip-compressed tar archives (.tar.gz, readable by tar(1)) holding the plain files
// of one data folder, each under its bare name, written and read through libarchive. The writer
// makes the archive under a temporary name and renames it only once it is complete and flushed.
// The reader takes plain tar archives too (the backups of earlier versions) and trusts nothing in
// an archive: a member that is not a plain file with a plain name (no folder part, no "..", no
// link), a name given twice, or damage anywhere (a gzip stream whose check does not match
// included) makes the whole archive unfit, before anything is unpacked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct archive;

namespace shelfward {

// The name a backup ends with.
inline constexpr const char* kArchiveExtension = ".tar.gz";

class ArchiveWriter {
 public:
  // Starts `path` + ".part". The archive takes the name `path` at Finish, never over an existing
  // file. DiskError when it cannot be made.
  explicit ArchiveWriter(std::filesystem::path path);
  // An archive not finished is removed.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Adds the regular file `file` as the member `name`, with its size, mode and time.
  void Add(const std::filesystem::path& file, const std::string& name);
  // Adds `bytes` as the member `name` (a database shop's file), readable and writable by its
  // owner and readable by others, of the present time.
  void AddBytes(const std::string& name, std::string_view bytes);
  // Ends the archive, flushes it and gives it its name. DiskError on failure, also when a file
  // of that name appeared meanwhile.
  void Finish();

 private:
  [[noreturn]] void Failed(const std::string& what);

  std::filesystem::path path_, temp_;
  int fd_ = -1;
  struct archive* writer_ = nullptr;
};

struct ArchiveMember {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  unsigned mode = 0644;
};

// The members of an archive, every one read through to its end. DamagedFile for an archive
// that is no tar archive, is cut short or damaged, or holds anything but plain files with plain
// names (or one name twice). DiskError when it cannot be read.
std::vector<ArchiveMember> ListArchive(const std::filesystem::path& archive);

// Unpacks every member into `folder` (which exists), each file flushed with its mode and time.
// The archive is listed (and so checked) first. DamagedFile or DiskError as above.
std::vector<ArchiveMember> Unpack(const std::filesystem::path& archive,
                                  const std::filesystem::path& folder);

}  // namespace shelfward
