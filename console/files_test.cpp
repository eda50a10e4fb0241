/*
 * Tests the data folder's file access on real files: fixed-length records, one-line settings, text
 * lines and appended printouts. The fixture's Write and Read go straight to the disk, past dir_,
 * so a test can set up and check exact bytes without relying on the code it tests. Two tests need
 * no folder: one makes a write fail in memory, the other takes comma items from a vector of lines.
 */
#include "console/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/errors.h"
#include "console/temp_folder.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
 protected:
  std::string Read(std::string_view name) {
    std::ifstream in(root_ / std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the whole file; the temporary stream closes at the end of the statement, so the bytes
  // are out before the test goes on.
  void Write(std::string_view name, std::string_view bytes) {
    std::ofstream(root_ / std::string(name), std::ios::binary) << bytes;
  }

  // The order of these members matters: root_ is initialised from folder_, and dir_ from root_.
  TempFolder folder_{"files"};
  fs::path root_ = folder_.path();
  DataDir dir_{root_};
};

TEST_F(Folder, OpeningAMissingRecordFileIsFileNotFound) {
  try {
    dir_.OpenRecords("STOCK.DAT", 140);
    FAIL() << "no exception";
  } catch (const FileNotFound& e) {
    EXPECT_EQ(e.name(), "STOCK.DAT");
  }
  EXPECT_FALSE(dir_.Exists("STOCK.DAT")) << "a failed open creates nothing";
}

TEST_F(Folder, RecordsAreReadAndWrittenInPlaceAndNeverExtendTheFile) {
  Write("F.DAT", std::string(30, 'x'));
  RecordFile f = dir_.OpenRecords("F.DAT", 10);
  EXPECT_EQ(f.Count(), 3);
  std::array<std::uint8_t, 10> rec;
  rec.fill('2');
  // Record numbers start at 1, so record 2 of length 10 covers bytes 10 to 19.
  f.Write(2, rec);
  EXPECT_EQ(Read("F.DAT"), std::string(10, 'x') + std::string(10, '2') + std::string(10, 'x'));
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
  // For an ordinary user the open below now works only if it asks for no write access.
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
  // The file is still empty, so record 1 must come first; record 2 would leave a gap.
  EXPECT_THROW(f.Write(2, rec), DiskError);
  f.Write(1, rec);
  f.Write(2, rec);
  EXPECT_EQ(f.Count(), 2);
}

TEST(MemoryStorage, FailsTheNthWriteAndKeepsWhatWasWrittenBefore) {
  auto storage = std::make_unique<MemoryStorage>(std::vector<std::uint8_t>(8, 0));
  // Taken before the pointer moves into f, because the test still has to arm the failure and look
  // at the bytes.
  MemoryStorage& mem = *storage;
  RecordFile f(std::move(storage), "M.DAT", 4);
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
  EXPECT_EQ(dir_.ReadFirstItem("TAX.INI"), ".06");
}

TEST_F(Folder, AFailedReplacementLeavesTheOldSetting) {
  Write("INVOICE.INI", " 1041\r\n");
  // A directory under the temporary file's name cannot be opened for writing, and having a child
  // it cannot be removed by a plain remove either.
  fs::create_directories(root_ / "INVOICE.INI.new" / "in-the-way");
  EXPECT_THROW(dir_.ReplaceSettingLine("INVOICE.INI", " 1042"), DiskError);
  EXPECT_EQ(Read("INVOICE.INI"), " 1041\r\n");
}

TEST_F(Folder, TextLinesEndWithCrLfOrLf) {
  Write("M.DAT", "one\r\ntwo\n\r\nlast");
  // The bare CR LF counts as an empty line, and the last line counts without an ending.
  EXPECT_EQ(dir_.ReadLines("M.DAT"), (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_THROW(dir_.ReadLines("NONE.DAT"), FileNotFound);
}

TEST(ItemReader, ReadsCommaItemsAcrossLines) {
  std::vector<std::string> lines = {"  first item", "a,b", "\"quoted, with comma\"", "", "x"};
  ItemReader items(lines, 0);
  EXPECT_EQ(items.Next(), "first item");
  EXPECT_EQ(items.Next(), "a");
  EXPECT_EQ(items.Next(), "b");
  EXPECT_EQ(items.Next(), "quoted, with comma");
  // The empty line gives one empty item instead of being passed over.
  EXPECT_EQ(items.Next(), "");
  EXPECT_EQ(items.Next(), "x");
  EXPECT_THROW(items.Next(), InputPastEnd);
}

TEST_F(Folder, ThePrinterFileCollectsPrintouts) {
  dir_.Append("LPT1", "one\r\n");
  dir_.Append("LPT1", "two\r\n");
  EXPECT_EQ(Read("LPT1"), "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace shelfward
