/*
 * Runs NewFile in a temporary folder and checks which names exist there and what they hold after a
 * commit, a refused commit, a replacing one and none at all. Contents are read back through the
 * folder, not through NewFile. The last test repeats one small write with the fault set one change
 * later each round, until a round ends without meeting it.
 */
#include "store/new_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/testing/fault_injection.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

class NewFileTest : public ::testing::Test {
 protected:
  bool Exists(std::string_view name) const { return std::filesystem::exists(folder_ / name); }

  TempFolder folder_{"new-file"};
  // Built from folder_'s path, so it must stay declared after folder_.
  DataDir dir_{folder_.path()};
};

TEST_F(NewFileTest, CommitGivesTheWholeFileItsName) {
  NewFile file(dir_, "Y2026.DAT");
  file.Write("AB");
  const std::uint8_t record[] = {'x', 'y'};
  file.WriteRepeated(record, 3);
  // The constructor already made the temporary; the 8 bytes written so far still wait in the
  // buffer until Commit flushes them.
  EXPECT_TRUE(Exists("Y2026.DAT.new"));
  EXPECT_FALSE(Exists("Y2026.DAT"));
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(folder_.Read("Y2026.DAT"), "ABxyxyxy");
  EXPECT_FALSE(Exists("Y2026.DAT.new"));
}

TEST_F(NewFileTest, NeverReplacesAFileThatAppearedMeanwhile) {
  NewFile file(dir_, "STOCK.DAT");
  file.Write("NEW BYTES");
  // Appears after the temporary was started, so only the rename inside Commit can notice it.
  folder_.Write("STOCK.DAT", "ANOTHER PROGRAM'S FILE");
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(folder_.Read("STOCK.DAT"), "ANOTHER PROGRAM'S FILE");
  EXPECT_FALSE(Exists("STOCK.DAT.new"));
}

TEST_F(NewFileTest, ReplaceModeTakesThePlaceOfTheOldFile) {
  folder_.Write("TAX.INI", " .06\r\n");
  NewFile file(dir_, "TAX.INI");
  file.Write(" .07\r\n");
  EXPECT_TRUE(file.Commit(NewFile::Existing::Replace));
  EXPECT_EQ(folder_.Read("TAX.INI"), " .07\r\n");
}

TEST_F(NewFileTest, AFileNotCommittedLeavesNothing) {
  { NewFile file(dir_, "UNIT.DAT"); }
  EXPECT_FALSE(Exists("UNIT.DAT"));
  EXPECT_FALSE(Exists("UNIT.DAT.new"));
}

TEST_F(NewFileTest, AFailureAtAnyStepLeavesNoFileAndNoTemporary) {
  for (int at = 1;; ++at) {
    SCOPED_TRACE("failing change " + std::to_string(at));
    // A new file system each round, so its count of changes starts again.
    auto faults = std::make_shared<FaultyFileSystem>(FaultKind::FailOnce, at);
    DataDir dir(folder_.path());
    dir.SetFileSystem(faults);
    bool created = false;
    try {
      NewFile file(dir, "PURCHASE.DAT");
      file.Write("LOTS");
      created = file.Commit();
    } catch (const DiskError&) {
    }
    if (!faults->Hit()) {
      EXPECT_TRUE(created);
      break;
    }
    // The last step, flushing the folder after the rename, may fail with the file in place.
    if (Exists("PURCHASE.DAT")) {
      EXPECT_EQ(folder_.Read("PURCHASE.DAT"), "LOTS");
    }
    EXPECT_FALSE(Exists("PURCHASE.DAT.new"));
    // A file left in place would make the next round's Commit return false, and the final check of
    // created would fail.
    std::filesystem::remove(folder_ / "PURCHASE.DAT");
  }
}

}  // namespace
}  // namespace shelfward
