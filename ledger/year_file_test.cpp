/*
 * Pins the year file's arithmetic, names, record layout and creation to values worked out by hand.
 * The first tests only compute: leap years, record numbers, month ranges and names. The layout
 * test then fixes the bytes of one record, and the remaining tests create files in a temporary
 * folder and read them back as raw bytes. Those bytes are compared with an empty record or an
 * earlier reading, so a change in format, size or overwriting shows up even when the accessors
 * still agree with each other.
 */
#include "ledger/year_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "values/testing/temp_folder.h"
#include "values/errors.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own.
using TempDir = TempFolder;

// A file that cannot be opened gives an empty vector rather than an error, so a caller checks the
// size before it indexes the bytes.
std::vector<std::uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(YearFile, LeapRule) {
  struct Case {
    int year, leap;
  } cases[] = {{1900, 0}, {2000, 1}, {1992, 1}, {1991, 0}, {2100, 0}, {2024, 1}, {2026, 0}};
  for (const auto& c : cases) EXPECT_EQ(LeapFlag(c.year), c.leap) << c.year;
}

// The pairs around the end of February show the leap shift: 1 March is 31 + 28 + 1 = 60 in 1991
// and 61 in 1992. 4 July 2026 is 181 + 4 = 185. The last four cases are month texts outside "01"
// to "12", the one-character "1" among them, and give 0.
TEST(YearFile, DayRecordNumbers) {
  struct Case {
    const char* month;
    int day, year, record;
  } cases[] = {
      {"01", 1, 1991, 1},    {"02", 28, 1991, 59},  {"02", 29, 1992, 60},  {"03", 1, 1991, 60},
      {"03", 1, 1992, 61},   {"12", 31, 1991, 365}, {"12", 31, 1992, 366}, {"12", 31, 1900, 365},
      {"12", 31, 2000, 366}, {"07", 4, 2026, 185},  {"13", 1, 2026, 0},    {"1", 1, 2026, 0},
      {"", 1, 2026, 0},      {"00", 1, 2026, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayRecordNumber(c.month, c.day, LeapFlag(c.year)), c.record)
        << c.month << "-" << c.day << "-" << c.year;
}

TEST(YearFile, MonthRangesTileTheYear) {
  for (int leap : {0, 1}) {
    SCOPED_TRACE(leap);
    EXPECT_EQ(MonthRange(1, leap), (MonthRecords{1, 31}));
    EXPECT_EQ(MonthRange(2, leap), (MonthRecords{32, 59 + leap}));
    EXPECT_EQ(MonthRange(3, leap), (MonthRecords{60 + leap, 90 + leap}));
    EXPECT_EQ(MonthRange(12, leap), (MonthRecords{335 + leap, 365 + leap}));
    // Holds the record that the next month must start on, so a gap or an overlap between two
    // months fails at the later one.
    int next = 1;
    for (int m = 1; m <= 12; ++m) {
      auto r = MonthRange(m, leap);
      EXPECT_EQ(r.first, next) << m;
      // The first and last day of the month give the range's ends.
      char text[3] = {static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), 0};
      EXPECT_EQ(DayRecordNumber(text, 1, leap), r.first) << m;
      next = r.last + 1;
    }
    // December ends on 365 + leap, so the walk stops one past it: 366 in an ordinary year, 367 in
    // a leap year.
    EXPECT_EQ(next, 366 + leap);
  }
  EXPECT_EQ(MonthRange(0, 0), (MonthRecords{0, 0}));
  EXPECT_EQ(MonthRange(13, 1), (MonthRecords{0, 0}));
}

TEST(YearFile, NamesOfFileAndMonths) {
  EXPECT_EQ(YearFileName("1991"), "Y1991.DAT");
  EXPECT_EQ(YearFileName("91"), "Y91.DAT");
  EXPECT_EQ(MonthName(1), "JAN");
  EXPECT_EQ(MonthName(9), "SEP");
  EXPECT_EQ(MonthName(12), "DEC");
  EXPECT_EQ(MonthName(13), "");
}

TEST(YearFile, DayTotalsLayout) {
  DayTotalsRecord r = DayTotalsRecord::Empty();
  // Starts from 25 blanks and overwrites only the status and the four bytes of each single; bytes
  // 5-8, 13-16 and 21-24 stay blank.
  std::vector<std::uint8_t> created(25, ' ');
  created[0] = 0xFF;
  for (std::size_t f : {1, 9, 17})
    created[f] = created[f + 1] = created[f + 2] = created[f + 3] = 0;
  EXPECT_EQ(std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end()), created);

  r.SetDayStatus(0);
  r.SetDaySales(100.5f);
  r.SetDayTax(6.03f);
  r.SetDayTotal(106.53f);
  EXPECT_EQ(r.bytes[0], 0);
  // Reads the singles at literal offsets, not through the record's getters, so a setter and getter
  // that moved together would still be caught. Exact comparison is right even for 6.03f, since the
  // same float is stored and read back.
  EXPECT_EQ(GetSingle(r.span(), 1), 100.5f);
  EXPECT_EQ(GetSingle(r.span(), 9), 6.03f);
  EXPECT_EQ(GetSingle(r.span(), 17), 106.53f);
  // Each amount's blanks begin four bytes into its field: 1 + 4, 9 + 4 and 17 + 4.
  for (std::size_t f : {5, 13, 21})
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.bytes[f + i], ' ') << f + i;
  EXPECT_EQ(r.DaySales(), 100.5f);
  EXPECT_EQ(r.DayTax(), 6.03f);
  EXPECT_EQ(r.DayTotal(), 106.53f);
}

TEST(YearFile, CreatedWholeForLeapAndOrdinaryYears) {
  TempDir t;
  DataDir dir(t.path());
  const auto empty = DayTotalsRecord::Empty();
  for (const char* year : {"1992", "1991"}) {
    SCOPED_TRACE(year);
    EXPECT_EQ(CreateYearFile(dir, year), YearFileResult::Created);
    auto bytes = FileBytes(t.path() / YearFileName(year));
    // Must stop the test on failure, because the loops below index up to byte 365 * 25 + 24 = 9149
    // of the 9150 expected.
    ASSERT_EQ(bytes.size(), 366u * 25u);
    for (std::size_t r = 0; r < 366; ++r)
      for (std::size_t i = 0; i < 25; ++i)
        ASSERT_EQ(bytes[r * 25 + i], empty.bytes[i]) << "record " << r + 1 << " byte " << i;
  }
  // Only the two year files: no temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 2);
}

TEST(YearFile, ExistingYearIsKeptUntouched) {
  TempDir t;
  DataDir dir(t.path());
  ASSERT_EQ(CreateYearFile(dir, "2026"), YearFileResult::Created);
  {
    // The inner block destroys the record file before the bytes are read back for comparison.
    // Record 185 is 4 July 2026.
    auto file = dir.OpenRecords("Y2026.DAT", 25);
    auto day = file.Get<DayTotalsRecord>(185);
    day.SetDayStatus(0);
    day.SetDaySales(12.5f);
    file.Put(185, day);
  }
  auto before = FileBytes(t.path() / "Y2026.DAT");
  EXPECT_EQ(CreateYearFile(dir, "2026"), YearFileResult::KeptExisting);
  EXPECT_EQ(FileBytes(t.path() / "Y2026.DAT"), before);

  // Even a short (damaged) file is the shop's, not ours to replace.
  std::ofstream(t.path() / "Y2027.DAT", std::ios::binary) << "X";
  // One byte is less than a single record, yet the file is kept: its existence decides, not its
  // size.
  EXPECT_EQ(CreateYearFile(dir, "2027"), YearFileResult::KeptExisting);
  EXPECT_EQ(fs::file_size(t.path() / "Y2027.DAT"), 1u);
}

TEST(YearFile, UnwritableFolderIsADiskError) {
  TempDir t;
  std::ofstream(t.path() / "plain") << "not a folder";
  // The path runs through an ordinary file, so no folder can exist there. This fails for every
  // user, whereas permission bits would not stop a test run as root.
  DataDir dir(t.path() / "plain" / "sub");
  EXPECT_THROW(CreateYearFile(dir, "2026"), DiskError);
}

TEST(YearFile, StaleTemporaryFromAnInterruptedRunIsReplaced) {
  TempDir t;
  DataDir dir(t.path());
  // The leftover has the temporary's own name, the year file's name plus ".new". Its four bytes
  // must neither block the creation nor end up in the result, which the exact size below checks.
  std::ofstream(t.path() / "Y2026.DAT.new", std::ios::binary) << "half";
  EXPECT_EQ(CreateYearFile(dir, "2026"), YearFileResult::Created);
  EXPECT_EQ(fs::file_size(t.path() / "Y2026.DAT"), 366u * 25u);
  EXPECT_FALSE(fs::exists(t.path() / "Y2026.DAT.new"));
}

}  // namespace
}  // namespace shelfward
