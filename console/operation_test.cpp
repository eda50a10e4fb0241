#include "console/operation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "console/errors.h"
#include "console/temp_folder.h"

namespace shelfward {
namespace {

class Operation : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("A.DAT", "aaaabbbbcccc");
    folder_.Write("B.DAT", "xxxxyyyy");
    folder_.Write("TAX.INI", " .06\r\n");
  }
  static std::vector<std::uint8_t> Rec(std::string_view s) { return {s.begin(), s.end()}; }

  TempFolder folder_{"operation"};
  DataDir dir_{folder_.path()};
};

TEST_F(Operation, CommittedWritesStay) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  {
    OperationScope op(dir_, {&a, &b});
    a.Write(2, Rec("BBBB"));
    b.Write(1, Rec("XXXX"));
    op.ReplaceSettingLine("TAX.INI", " .07");
    op.Commit();
  }
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaaBBBBcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "XXXXyyyy");
  EXPECT_EQ(folder_.Read("TAX.INI"), " .07\r\n");
  EXPECT_EQ(a.scope(), nullptr);
}

TEST_F(Operation, AFailureInsideRollsBackEveryWriteAndSetting) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&a, &b});
        a.Write(2, Rec("BBBB"));
        a.Write(2, Rec("QQQQ"));
        b.Write(2, Rec("YYYY"));
        op.ReplaceSettingLine("TAX.INI", " .07");
        op.ReplaceSettingLine("NEW.INI", "1");
        a.Write(9, Rec("ZZZZ"));  // outside the file: DiskError
        op.Commit();
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
  EXPECT_EQ(folder_.Read("TAX.INI"), " .06\r\n");
  EXPECT_FALSE(dir_.Exists("NEW.INI"));
  EXPECT_EQ(dir_.ActiveScope(), nullptr);
}

TEST_F(Operation, ARangeWrittenInOneGoIsRolledBackRecordByRecord) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  EXPECT_THROW(
      {
        OperationScope op(dir_, {&a});
        a.WriteRange(2, Rec("BBBBCCCC"));
        a.Write(1, Rec("AAAA"));
        a.Write(9, Rec("ZZZZ"));  // outside the file: DiskError
        op.Commit();
      },
      DiskError);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
}

TEST_F(Operation, AnInnerScopeJoinsTheOuterOne) {
  RecordFile a = dir_.OpenRecords("A.DAT", 4);
  RecordFile b = dir_.OpenRecords("B.DAT", 4);
  DataDir copy = dir_;  // copies share the open operation
  EXPECT_THROW(
      {
        OperationScope outer(dir_, {&a});
        a.Write(1, Rec("AAAA"));
        {
          OperationScope inner(copy, {&b});
          b.Write(1, Rec("XXXX"));
          inner.Commit();  // does nothing: the outer scope ends the operation
        }
        throw std::runtime_error("later step failed");
      },
      std::runtime_error);
  EXPECT_EQ(folder_.Read("A.DAT"), "aaaabbbbcccc");
  EXPECT_EQ(folder_.Read("B.DAT"), "xxxxyyyy");
}

}  // namespace
}  // namespace shelfward
