#include "setup/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "forms/test_kit.h"
#include "setup/installation.h"
#include "setup/modes.h"
#include "store/folder_lock.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveCapacities;
using testing::FileText;

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Maps each file name to its contents. The map sorts by name, so two snapshots compare equal
// whatever order the folder lists its entries in.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = FileText(e.path());
  return files;
}

struct ModeRun {
  int status;
  std::string out, err;
};
ModeRun RunMode(SetupCommand command) {
  std::ostringstream out, err;
  const int status = RunSetupCommand(command, out, err);
  return {status, out.str(), err.str()};
}

SetupCommand BackupOf(const fs::path& dir, const fs::path& out) {
  SetupCommand c;
  c.caps = ArchiveCapacities();
  c.mode = SetupMode::Backup;
  c.dir = dir.string();
  c.out = out.string();
  return c;
}
SetupCommand RestoreOf(const fs::path& archive, const fs::path& dir) {
  SetupCommand c;
  c.caps = ArchiveCapacities();
  c.mode = SetupMode::Restore;
  c.archive = archive.string();
  c.dir = dir.string();
  return c;
}

// A plain ustar archive as setup wrote its backups before they were compressed: each member a
// header of 512 bytes, its data padded to whole blocks, two blocks of zeros at the end.
std::string UstarImage(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string tar;
  for (const auto& [name, data] : members) {
    std::string h(512, '\0');
    auto put = [&](std::size_t at, const std::string& text) { h.replace(at, text.size(), text); };
    auto octal = [&](std::size_t at, std::size_t width, unsigned long long v) {
      char field[16];
      std::snprintf(field, sizeof field, "%0*llo", static_cast<int>(width - 1), v);
      put(at, std::string(field, width - 1));
    };
    put(0, name);
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, data.size());
    octal(136, 12, 1766000000);
    h[156] = '0';
    put(257, std::string("ustar\0", 6));
    put(263, "00");
    put(265, "shop");
    put(297, "shop");
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i)
      sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    char field[8];
    std::snprintf(field, sizeof field, "%07o", sum);
    h.replace(148, 8, std::string(field, 8));
    tar += h + data + std::string((512 - data.size() % 512) % 512, '\0');
  }
  return tar + std::string(1024, '\0');
}

// The bytes gzip-compressed, as gzip(1) writes them.
std::string Gzipped(const std::string& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::uintmax_t FolderBytes(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(dir)) total += fs::file_size(e.path());
  return total;
}

// Finds an archive whose full name the test does not know. EXPECT is used because ASSERT cannot
// stand in a function that returns a value; an empty folder yields an empty path.
fs::path OnlyFileIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? fs::path() : files[0];
}

// tmp_ must stay declared before shop_, which is built from its path.
class Backup : public ::testing::Test {
 protected:
  Backup() : shop_(tmp_.path() / "shop") {
    CreateInstallation(DataDir(shop_), ArchiveCapacities(), "2026");
    // A printout of 600 bytes: more than one block, not a whole one.
    WriteText(shop_ / "LPT1", std::string(600, 'x') + "\f");
  }
  TempFolder tmp_;
  fs::path shop_;
};

TEST_F(Backup, RestoreGivesEveryFileBackByteForByte) {
  const auto before = Snapshot(shop_);
  const ModeRun backup = RunMode(BackupOf(shop_, tmp_.path() / "backups"));
  ASSERT_EQ(backup.status, 0) << backup.err;
  const fs::path archive = OnlyFileIn(tmp_.path() / "backups");
  EXPECT_EQ(archive.filename().string().rfind("shop-", 0), 0u) << archive;
  EXPECT_TRUE(archive.string().ends_with(".tar.gz")) << archive;
  EXPECT_EQ(backup.out,
            "wrote " + archive.string() + ": " + std::to_string(before.size()) + " files\n");

  const fs::path again = tmp_.path() / "new" / "shop";
  const ModeRun restore = RunMode(RestoreOf(archive, again));
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(restore.err, "");  // the check of the restored folder is clean
  EXPECT_EQ(Snapshot(again), before);
  // Times are kept to the second, as tar keeps them.
  struct stat was {
  }, is{};
  ASSERT_EQ(::stat((shop_ / "STOCK.DAT").c_str(), &was), 0);
  ASSERT_EQ(::stat((again / "STOCK.DAT").c_str(), &is), 0);
  EXPECT_EQ(is.st_mtime, was.st_mtime);

  // tar(1) reads the archive too.
  const std::string list =
      "tar tzf '" + archive.string() + "' > '" + (tmp_.path() / "list").string() + "' 2>&1";
  if (std::system(list.c_str()) == 0) {
    EXPECT_NE(FileText(tmp_.path() / "list").find("STOCK.DAT\n"), std::string::npos);
  }
}

TEST_F(Backup, KeepsOnlyPlainFilesAndNeverWritesIntoTheDataFolder) {
  ASSERT_EQ(::mkfifo((shop_ / "PIPE").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", shop_ / "LINK");
  WriteText(shop_ / "SHELFWARD.LCK", "");
  WriteText(shop_ / "TAX.INI.new", " .0");
  const ModeRun backup = RunMode(BackupOf(shop_, tmp_.path() / "b"));
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.out.rfind("left out LINK (not a plain file)\nleft out PIPE (not a plain "
                             "file)\nwrote ",
                             0),
            0u)
      << backup.out;
  const auto members = ListArchive(OnlyFileIn(tmp_.path() / "b"));
  for (const ArchiveMember& m : members) {
    EXPECT_NE(m.name, "SHELFWARD.LCK");
    EXPECT_NE(m.name, "TAX.INI.new");
  }

  const ModeRun inside = RunMode(BackupOf(shop_, shop_));
  EXPECT_EQ(inside.status, 1);
  EXPECT_EQ(inside.err,
            "setup: the backup goes into a folder of its own, not into the data folder\n");
}

// A backup was the folder's bytes as they stand (7.3 MB of mostly empty records for a shop of the
// default size) where they compress to well under a tenth.
TEST_F(Backup, TheArchiveIsCompressed) {
  ASSERT_EQ(RunMode(BackupOf(shop_, tmp_.path() / "b")).status, 0);
  const fs::path archive = OnlyFileIn(tmp_.path() / "b");
  const std::string bytes = FileText(archive);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << "a gzip stream";
  EXPECT_LT(fs::file_size(archive) * 10, FolderBytes(shop_));
}

// The backups written before they were compressed are plain tar archives; they restore as ever.
TEST_F(Backup, ThePlainTarOfAnEarlierVersionRestores) {
  const fs::path old = tmp_.path() / "shop-20261222-230000.tar";
  const std::string lpt(600, 'x');
  WriteText(old, UstarImage({{"A.DAT", std::string(1000, 'a')}, {"LPT1", lpt}}));
  const fs::path target = tmp_.path() / "r";
  const ModeRun run = RunMode(RestoreOf(old, target));
  EXPECT_EQ(run.out, "restored 2 files into " + target.string() + "\n");
  EXPECT_EQ(FileText(target / "A.DAT"), std::string(1000, 'a'));
  EXPECT_EQ(FileText(target / "LPT1"), lpt);
  struct stat st {};
  ASSERT_EQ(::stat((target / "LPT1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1766000000) << "the member's time";
}

// A restore into a place where no folder can be made printed the library's raw "filesystem
// error: cannot create directories: ..." line.
TEST_F(Backup, ARestoreThatCannotMakeItsFolderSaysSoPlainly) {
  ASSERT_EQ(RunMode(BackupOf(shop_, tmp_.path() / "b")).status, 0);
  WriteText(tmp_.path() / "plain", "");
  const fs::path target = tmp_.path() / "plain" / "shop";
  const ModeRun run = RunMode(RestoreOf(OnlyFileIn(tmp_.path() / "b"), target));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "setup: cannot make the folder " + target.string() +
                         ": Not a directory\nsetup: nothing was restored\n");
}

// A program changing the folder that lets no reader in (setup's own changes): the backup is
// refused after a short wait rather than waiting for the program to end. (Beside keepbook and
// the other programs it is written between their operations: setup/readers_test.cpp.)
TEST_F(Backup, RefusedWhileAProgramHoldsTheFolder) {
  FolderLock::Waits().reader = std::chrono::milliseconds(100);
  {
    FolderLock program(shop_);
    const ModeRun run = RunMode(BackupOf(shop_, tmp_.path() / "b"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("another SHELFWARD program is using the data folder"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("no backup was written"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(tmp_.path() / "b"));
  }
  FolderLock::Waits() = LockWaits{};
  EXPECT_EQ(RunMode(BackupOf(shop_, tmp_.path() / "b")).status, 0);
}

// A damaged installation is not backed up unless forced; its restore reports the same faults.
TEST_F(Backup, AFailedCheckStopsTheBackupUnlessForced) {
  // Cuts 75 bytes off the end, so that the check before the backup has a fault to find.
  fs::resize_file(shop_ / "LOCATE.DAT", fs::file_size(shop_ / "LOCATE.DAT") - 75);
  const ModeRun refused = RunMode(BackupOf(shop_, tmp_.path() / "b"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("LOCATE.DAT"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("no backup was written (--force writes it all the same)"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(tmp_.path() / "b"));

  SetupCommand forced = BackupOf(shop_, tmp_.path() / "b");
  forced.force = true;
  const ModeRun written = RunMode(forced);
  ASSERT_EQ(written.status, 0) << written.err;
  const ModeRun restore = RunMode(RestoreOf(OnlyFileIn(tmp_.path() / "b"), tmp_.path() / "r"));
  // Status 1 reports what the check found; the files are restored all the same, as the size below
  // shows.
  EXPECT_EQ(restore.status, 1);
  EXPECT_NE(restore.err.find("the check of the restored installation found"), std::string::npos)
      << restore.err;
  // The file comes back at its cut length, so neither step has padded or repaired it.
  EXPECT_EQ(fs::file_size(tmp_.path() / "r" / "LOCATE.DAT"), fs::file_size(shop_ / "LOCATE.DAT"));
}

TEST_F(Backup, RestoreOnlyIntoAnEmptyFolder) {
  ASSERT_EQ(RunMode(BackupOf(shop_, tmp_.path() / "b")).status, 0);
  const fs::path archive = OnlyFileIn(tmp_.path() / "b");
  // The archive is good, as its restore into the empty folder below shows, so this refusal is
  // about the filled target.
  const ModeRun over = RunMode(RestoreOf(archive, shop_));
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("is not an empty folder"), std::string::npos) << over.err;

  fs::create_directory(tmp_.path() / "empty");
  EXPECT_EQ(RunMode(RestoreOf(archive, tmp_.path() / "empty")).status, 0);
}

// One fault per row, poked into a good plain archive of one member of 600 bytes (as earlier
// versions wrote them) or into a compressed one. The check sum is made right again after the
// poke unless the row is about the check sum itself.
TEST_F(Backup, AnUnfitArchiveRestoresNothing) {
  const std::string image = UstarImage({{"A.DAT", std::string(600, 'a')}});
  ASSERT_EQ(image.size(), 512u + 1024u + 1024u);

  auto with_sum = [](std::string tar) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i)
      sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(tar[i]);
    char field[8];
    std::snprintf(field, sizeof field, "%07o", sum);
    tar.replace(148, 8, std::string(field, 8));
    return tar;
  };
  auto poke = [&](std::size_t offset, const std::string& bytes, bool fix_sum = true) {
    std::string tar = image;
    tar.replace(offset, bytes.size(), bytes);
    return fix_sum ? with_sum(tar) : tar;
  };
  const std::string packed = Gzipped(image);
  std::string flipped = packed;
  flipped[flipped.size() - 6] ^= 1;  // in the stream's check
  const struct {
    const char* fault;
    std::string archive;
    const char* reason;
  } cases[] = {
      {"parent folder", poke(0, std::string("../A.DAT\0", 9)), "not a plain file name"},
      {"absolute name", poke(0, std::string("/tmp/A.DAT\0", 11)), "not a plain file name"},
      {"folder part", poke(0, std::string("x/A.DAT\0", 8)), "not a plain file name"},
      {"prefix field", poke(345, "sub"), "not a plain file name"},
      {"symbolic link", poke(156, "2"), "is not a plain file"},
      {"hard link", poke(156, "1A.DAT"), "is not a plain file"},
      {"folder", poke(156, "5"), "is not a plain file"},
      {"bad check sum", poke(0, "B", false), "no tar archive"},
      {"cut in the data", image.substr(0, 1024), "cut short"},
      {"no end blocks", image.substr(0, 512 + 1024), "cut short"},
      {"a name twice", image.substr(0, 1536) + image, "twice"},
      {"no archive at all", "STOCK.DAT\n", "no tar archive"},
      {"compressed parent folder", Gzipped(poke(0, std::string("../A.DAT\0", 9))),
       "not a plain file name"},
      {"compressed and cut short", packed.substr(0, packed.size() - 20), "cut short"},
      {"compressed check does not match", flipped, "damaged"},
      {"compressed text", Gzipped("STOCK.DAT\n"), "no tar archive"},
  };
  for (const auto& c : cases) {
    const fs::path bad = tmp_.path() / "bad.tar";
    WriteText(bad, c.archive);
    const fs::path target = tmp_.path() / "target";
    const ModeRun run = RunMode(RestoreOf(bad, target));
    EXPECT_EQ(run.status, 1) << c.fault;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.fault << ": " << run.err;
    EXPECT_NE(run.err.find("is not a backup of a data folder"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(target)) << c.fault;
    EXPECT_FALSE(fs::exists(tmp_.path() / "A.DAT")) << c.fault;
  }
  EXPECT_FALSE(fs::exists("/tmp/A.DAT"));
}

}  // namespace
}  // namespace shelfward
