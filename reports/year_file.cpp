/*
 * Dates are turned into record numbers of a year sales file and back into months, and a new year
 * file is created with an empty record for each day. The arithmetic rests on one table of month
 * offsets plus a leap flag that the caller gets from LeapFlag and passes in. CreateYearFile writes
 * a complete image under a temporary name, flushes it and only then renames it, so the real name
 * never shows a half-written file.
 */
#include "reports/year_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/errors.h"

namespace shelfward {
namespace {

// Days before the first of each month in an ordinary year.
constexpr std::array<int, 12> kMonthOffsets = {0,   31,  59,  90,  120, 151,
                                               181, 212, 243, 273, 304, 334};
constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Month number of "01".."12", or 0.
int MonthOf(std::string_view text) {
  // The first digit may be only 0 or 1, which leaves 0 to 19; the range test below then drops "00"
  // and "13" to "19".
  if (text.size() != 2 || text[0] < '0' || text[0] > '1' || text[1] < '0' || text[1] > '9')
    return 0;
  int m = (text[0] - '0') * 10 + (text[1] - '0');
  return m >= 1 && m <= 12 ? m : 0;
}

[[noreturn]] void Fail(const std::string& what, int err) {
  throw DiskError(what + ": " + std::strerror(err));
}

}  // namespace

DayTotalsRecord DayTotalsRecord::Empty() {
  DayTotalsRecord r;
  r.SetDayStatus(255);
  r.SetDaySales(0);
  r.SetDayTax(0);
  r.SetDayTotal(0);
  return r;
}

std::string YearFileName(std::string_view year_text) {
  return "Y" + std::string(year_text) + ".DAT";
}

// 2028 and 2000 give 1, 2026 and 1900 give 0.
int LeapFlag(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

int DayRecordNumber(std::string_view month_text, int day, int leap) {
  int m = MonthOf(month_text);
  if (m == 0) return 0;
  // The day is not checked, so the caller must pass one that exists. In a leap year 29 February is
  // 29 + 31 = 60 and 1 March is 1 + 59 + 1 = 61.
  return day + kMonthOffsets[static_cast<std::size_t>(m - 1)] + (m >= 3 ? leap : 0);
}

MonthRecords MonthRange(int month, int leap) {
  if (month < 1 || month > 12) return {0, 0};
  auto i = static_cast<std::size_t>(month - 1);
  int first = kMonthOffsets[i] + 1 + (month >= 3 ? leap : 0);
  // The leap day lengthens February, so ends shift from month 2 but starts only from month 3:
  // February is 32 to 59, or 32 to 60 in a leap year.
  int last = (month == 12 ? 365 : kMonthOffsets[i + 1]) + (month >= 2 ? leap : 0);
  return {first, last};
}

std::string_view MonthName(int month) {
  if (month < 1 || month > 12) return {};
  return kMonthNames[static_cast<std::size_t>(month - 1)];
}

YearFileResult CreateYearFile(const DataDir& dir, std::string_view year) {
  const std::string name = YearFileName(year);
  const auto target = dir.PathOf(name);
  const auto temp = dir.PathOf(name + ".new");
  if (dir.Exists(name)) return YearFileResult::KeptExisting;

  std::vector<std::uint8_t> image;
  image.reserve(kYearFileRecords * DayTotalsRecord::kLength);
  const DayTotalsRecord empty = DayTotalsRecord::Empty();
  for (int r = 0; r < kYearFileRecords; ++r)
    image.insert(image.end(), empty.bytes.begin(), empty.bytes.end());

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create " + name, errno);
  auto abandon = [&](const std::string& what) {
    // errno is saved first because close and unlink may change it.
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(what, err);
  };
  std::size_t done = 0;
  // write may take only part of the data, so the loop goes on from the bytes already written and
  // repeats a call that a signal interrupted.
  while (done < image.size()) {
    ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("cannot write " + name);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) abandon("cannot flush " + name);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail("cannot write " + name, err);
  }

  // Never replace a year file that appeared meanwhile; fall back to a plain rename where the
  // file system cannot refuse to replace.
  int rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    if (dir.Exists(name)) {
      // rc is still nonzero here, so this value leads to the KeptExisting result below.
      errno = EEXIST;
    } else {
      rc = ::rename(temp.c_str(), target.c_str());
    }
  }
  if (rc != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    if (err == EEXIST) return YearFileResult::KeptExisting;
    Fail("cannot create " + name, err);
  }
  // Flushing the folder makes the new name itself durable. A failure is ignored, since the file is
  // already in place.
  int dfd =
      ::open(dir.root().empty() ? "." : dir.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return YearFileResult::Created;
}

}  // namespace shelfward
