/*
 * Checks the storage layer from outside: record files, piecewise writes, settings and text lines,
 * the printer file and the folder lock. Tests on the fixture work in a folder on disk and compare
 * its raw bytes after each step, while the fault and size-query tests put an in-memory storage
 * under a RecordFile. Refusals matter as much as successes here: after several expected errors the
 * bytes or the size are checked again to show that nothing changed. The lock tests take several
 * locks within one process, which conflict just as those of separate programs would.
 */
#include "store/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "store/folder_lock.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
 protected:
  // Goes around DataDir, so a test sees the bytes on disk. A file that cannot be opened reads as
  // an empty string, the same as an empty file.
  std::string Read(std::string_view name) {
    std::ifstream in(root_ / std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The stream is a temporary: it is flushed and closed at the end of the statement, so the bytes
  // are there for the next call. An existing file is replaced whole.
  void Write(std::string_view name, std::string_view bytes) {
    std::ofstream(root_ / std::string(name), std::ios::binary) << bytes;
  }

  // Order matters: members are initialised as declared, so the folder exists before root_ takes
  // its path and dir_ takes root_.
  TempFolder folder_{"files"};
  fs::path root_ = folder_.path();
  DataDir dir_{root_};
};

// A missing file on either back end: tests/database (EitherBackEnd).

TEST_F(Folder, RecordsAreReadAndWrittenInPlaceAndNeverExtendTheFile) {
  Write("F.DAT", std::string(30, 'x'));
  RecordFile f = dir_.OpenRecords("F.DAT", 10);
  // 30 bytes at 10 a record.
  EXPECT_EQ(f.Count(), 3);
  std::array<std::uint8_t, 10> rec;
  rec.fill('2');
  // Record numbers start at 1, so record 2 is bytes 10 to 19.
  f.Write(2, rec);
  EXPECT_EQ(Read("F.DAT"), std::string(10, 'x') + std::string(10, '2') + std::string(10, 'x'));
  // Without may_grow even the record just past the end is refused, and 0 lies before the first
  // record.
  EXPECT_THROW(f.Write(4, rec), DiskError);
  EXPECT_THROW(f.Write(0, rec), DiskError);
  EXPECT_THROW(f.Read(4, rec), DiskError);
  EXPECT_EQ(fs::file_size(root_ / "F.DAT"), 30u);
  std::array<std::uint8_t, 9> short_record{};
  EXPECT_THROW(f.Write(1, short_record), DiskError) << "a record of the wrong length";
}

TEST_F(Folder, AFileOpenedToReadIsReadButNeverWritten) {
  EXPECT_THROW(dir_.OpenRecordsToRead("F.DAT", 10), FileNotFound);
  EXPECT_FALSE(dir_.Exists("F.DAT"));
  Write("F.DAT", std::string(10, 'a') + std::string(10, 'b'));
  // With only the owner's read permission left, an ordinary user's open that asked for write
  // access would fail here.
  fs::permissions(root_ / "F.DAT", fs::perms::owner_read, fs::perm_options::replace);
  RecordFile f = dir_.OpenRecordsToRead("F.DAT", 10);
  std::array<std::uint8_t, 10> rec;
  f.Read(2, rec);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), std::string(10, 'b'));
  rec.fill('c');
  EXPECT_THROW(f.Write(1, rec), DiskError);
  EXPECT_EQ(Read("F.DAT"), std::string(10, 'a') + std::string(10, 'b'));
}

TEST_F(Folder, AGrowingFileTakesOnlyTheRecordJustPastItsEnd) {
  RecordFile f = dir_.OpenOrCreateRecords("S.DAT", 4, /*may_grow=*/true);
  std::array<std::uint8_t, 4> rec{'a', 'b', 'c', 'd'};
  // The file is still empty, so only record 1 may come next; record 2 would leave a gap.
  EXPECT_THROW(f.Write(2, rec), DiskError);
  f.Write(1, rec);
  f.Write(2, rec);
  EXPECT_EQ(f.Count(), 2);
}

TEST_F(Folder, RangesMoveInOneGoInsideTheFileOnly) {
  Write("R.DAT", "aaaabbbbccccdddd");
  RecordFile f = dir_.OpenRecords("R.DAT", 4);
  // Eight bytes are two records of four: from record 2 on that is bytes 4 to 11.
  std::vector<std::uint8_t> two(8);
  f.ReadRange(2, two);
  EXPECT_EQ(std::string(two.begin(), two.end()), "bbbbcccc");
  const std::string in = "XXXXYYYY";
  f.WriteRange(3, std::vector<std::uint8_t>(in.begin(), in.end()));
  EXPECT_EQ(Read("R.DAT"), "aaaabbbbXXXXYYYY");
  f.ReadRange(4, {});  // no records: nothing to read, even at the end
  // From record 4, eight bytes would need a record 5 that is not there; six bytes are a record and
  // a half.
  std::vector<std::uint8_t> past(8), partial(6);
  EXPECT_THROW(f.ReadRange(4, past), DiskError) << "the range runs past the end";
  EXPECT_THROW(f.WriteRange(4, past), DiskError);
  EXPECT_THROW(f.ReadRange(1, partial), DiskError) << "no whole number of records";
  EXPECT_EQ(Read("R.DAT"), "aaaabbbbXXXXYYYY") << "a refused range writes nothing";

  RecordFile grows = dir_.OpenOrCreateRecords("G.DAT", 4, /*may_grow=*/true);
  // Record 1 alone would be allowed on the empty file, but this range brings record 2 with it, so
  // the whole range is refused.
  EXPECT_THROW(grows.WriteRange(1, past), DiskError) << "a growing file takes one record more";
  grows.WriteRange(1, std::vector<std::uint8_t>(4, 'g'));
  EXPECT_EQ(grows.Count(), 1);
}

// Counts the size queries a record file makes of its storage.
class SizeCountingStorage : public MemoryStorage {
 public:
  using MemoryStorage::MemoryStorage;
  std::uint64_t Size() override {
    ++sizes;
    return MemoryStorage::Size();
  }
  int sizes = 0;
};

TEST(RecordFile, AsksItsSizeOnceAndCountsWhatItsOwnWritesAdd) {
  auto storage = std::make_unique<SizeCountingStorage>(std::vector<std::uint8_t>(8, 0));
  // The reference is taken before the pointer is moved away; it is how the test still reaches the
  // counter once the record file owns the storage.
  SizeCountingStorage& mem = *storage;
  RecordFile f(std::move(storage), "C.DAT", 4, /*may_grow=*/true);
  std::array<std::uint8_t, 4> rec{1, 2, 3, 4};
  // Both records lie inside the two the file starts with, so none of these twenty calls changes
  // the count.
  for (int i = 0; i < 10; ++i) {
    f.Write(1, rec);
    f.Read(2, rec);
  }
  f.Write(3, rec);  // grows by one
  f.WriteRange(4, rec);
  EXPECT_EQ(f.Count(), 4);
  // Four records are there by now, so 5 is the only new number allowed. The refusal has to come
  // from the count kept in memory, as the next check shows.
  EXPECT_THROW(f.Write(6, rec), DiskError);
  EXPECT_EQ(mem.sizes, 1) << "one size query, when the file was opened";
}

TEST_F(Folder, PiecesAreWrittenOneAfterTheOtherInAsManyCallsAsNeeded) {
  // More pieces than one system call takes, empty ones among them, past the file's end.
  std::vector<std::vector<std::uint8_t>> owned;
  std::string expected = "head";
  for (int i = 0; i < 2500; ++i) {
    // Lengths run 0, 1, 2, 3, 4 and over again, so every fifth piece is empty and 2500 pieces make
    // 5000 bytes. The changing letter makes a lost or misplaced piece show.
    owned.emplace_back(static_cast<std::size_t>(i % 5), static_cast<std::uint8_t>('a' + i % 26));
    expected += std::string(owned.back().begin(), owned.back().end());
  }
  // The spans only point into owned, which must not change until the writes are done.
  std::vector<std::span<const std::uint8_t>> pieces(owned.begin(), owned.end());
  {
    FileStorage file(root_ / "P.DAT", true);
    file.WriteAt(0, std::span(reinterpret_cast<const std::uint8_t*>("head"), 4));
    file.WritePiecesAt(4, pieces);
    // An empty list of pieces at the file's end must leave the file as it is.
    file.WritePiecesAt(expected.size(), {});
  }
  EXPECT_EQ(Read("P.DAT"), expected);
}

TEST(MemoryStorage, FailsTheNthWriteAndKeepsWhatWasWrittenBefore) {
  auto storage = std::make_unique<MemoryStorage>(std::vector<std::uint8_t>(8, 0));
  MemoryStorage& mem = *storage;
  RecordFile f(std::move(storage), "M.DAT", 4);
  // Counted from here, the first write goes through and the second one fails.
  mem.FailWrite(2);
  std::array<std::uint8_t, 4> rec{1, 2, 3, 4};
  f.Write(1, rec);
  EXPECT_THROW(f.Write(2, rec), DiskError);
  EXPECT_EQ(mem.bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST_F(Folder, ASettingIsReplacedWholeWithCrLf) {
  Write("TAX.INI", " .05\r\nold second line\r\n");
  dir_.ReplaceSettingLine("TAX.INI", " .06");
  EXPECT_EQ(Read("TAX.INI"), " .06\r\n");
  EXPECT_FALSE(dir_.Exists("TAX.INI.new")) << "no temporary file is left behind";
  // The leading blank stays in the file but is not part of the item read.
  EXPECT_EQ(dir_.ReadFirstItem("TAX.INI"), ".06");
}

TEST_F(Folder, AFailedReplacementLeavesTheOldSetting) {
  Write("INVOICE.INI", " 1041\r\n");
  // A directory that is not empty stands under the temporary file's name, so it can neither be
  // opened for writing nor simply be removed. The replacement must fail before it touches the old
  // file.
  fs::create_directories(root_ / "INVOICE.INI.new" / "in-the-way");
  EXPECT_THROW(dir_.ReplaceSettingLine("INVOICE.INI", " 1042"), DiskError);
  EXPECT_EQ(Read("INVOICE.INI"), " 1041\r\n");
}

TEST_F(Folder, TextLinesEndWithCrLfOrLf) {
  Write("M.DAT", "one\r\ntwo\n\r\nlast");
  // The blank line is kept as an empty string, and the last line counts without a line end.
  EXPECT_EQ(dir_.ReadLines("M.DAT"), (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_THROW(dir_.ReadLines("NONE.DAT"), FileNotFound);
}

TEST(ItemReader, ReadsCommaItemsAcrossLines) {
  // A line end separates items just as a comma does. Leading blanks and the quotes are dropped, a
  // comma inside quotes does not separate, and a blank line is one empty item.
  std::vector<std::string> lines = {"  first item", "a,b", "\"quoted, with comma\"", "", "x"};
  ItemReader items(lines, 0);
  EXPECT_EQ(items.Next(), "first item");
  EXPECT_EQ(items.Next(), "a");
  EXPECT_EQ(items.Next(), "b");
  EXPECT_EQ(items.Next(), "quoted, with comma");
  EXPECT_EQ(items.Next(), "");
  EXPECT_EQ(items.Next(), "x");
  EXPECT_THROW(items.Next(), InputPastEnd);
}

TEST_F(Folder, ThePrinterFileCollectsPrintouts) {
  dir_.Append("LPT1", "one\r\n");
  dir_.Append("LPT1", "two\r\n");
  EXPECT_EQ(Read("LPT1"), "one\r\ntwo\r\n");
}

TEST_F(Folder, OneProgramAtATimeHoldsTheFolder) {
  // The optional lets the test drop the lock midway with reset. A second lock conflicts even in
  // the same process, because flock belongs to the open file and each FolderLock opens the folder
  // anew.
  std::optional<FolderLock> first(std::in_place, root_);
  try {
    FolderLock second(root_);
    FAIL() << "a second lock was taken";
  } catch (const FolderInUse& e) {
    EXPECT_NE(std::string(e.what()).find(root_.string()), std::string::npos) << e.what();
  }
  first.reset();
  EXPECT_NO_THROW(FolderLock again(root_)) << "the lock goes with its holder";
}

// The lock put SHELFWARD.LCK into every folder a program was started in, a folder that is no
// shop too, and a reader could not lock a folder it may not write.
TEST_F(Folder, LockingPutsNoFileIntoTheFolder) {
  { FolderLock lock(root_); }
  { FolderLock lock(root_, FolderAccess::Read); }
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(Folder, ReadersShareTheFolderAndKeepWritersOut) {
  std::optional<FolderLock> reader(std::in_place, root_, FolderAccess::Read);
  EXPECT_NO_THROW(FolderLock second(root_, FolderAccess::Read)) << "readers share";
  // A writer does not wait for the folder's lock, so this refusal comes at once.
  EXPECT_THROW(FolderLock writer(root_), FolderInUse);
  reader.reset();
  // A writer locked through its path lets no reader in; the reader says so after its wait.
  FolderLock::Waits().reader = std::chrono::milliseconds(100);
  std::optional<FolderLock> writer(std::in_place, root_);
  EXPECT_THROW(FolderLock r(root_, FolderAccess::Read), FolderInUse);
  // The waits are one static shared by the whole process, so the defaults are put back for the
  // tests that follow.
  FolderLock::Waits() = LockWaits{};
}

// A program of an earlier version locks the file SHELFWARD.LCK, not the folder.
TEST_F(Folder, AnEarlierVersionsLockFileIsHonoured) {
  const fs::path old = root_ / std::string(kLockName);
  const int fd = ::open(old.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // This descriptor plays the other program. It locks only the file, so the folder's own lock is
  // still free and the refusals below must come from the old file.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_THROW(FolderLock writer(root_), FolderInUse);
  EXPECT_THROW(FolderLock reader(root_, FolderAccess::Read), FolderInUse);
  ::close(fd);
  // The file is still in the folder, but closing its descriptor dropped the lock, and the file's
  // mere presence refuses nobody.
  EXPECT_NO_THROW(FolderLock writer(root_));
}

}  // namespace
}  // namespace shelfward
