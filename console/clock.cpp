/*
 * Converts between milliseconds of local time and calendar fields, and supplies the program's
 * clock. Both directions go through a day number counted from 1970-01-01, which the two civil-day
 * helpers map to and from year, month and day. ParseClockSetting runs a date there and back to
 * find out whether it exists. LocalClockNow adds to the machine's local time an offset fixed once
 * from the environment, so a set clock still advances with the machine's.
 */
#include "console/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace shelfward {
namespace {

// Days from civil and back (proleptic Gregorian), after H. Hinnant's well-known algorithms.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last; January and February belong to
  // the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the March year is 1969: era 4, yoe 369, doy 306 and doe 135080, so 584388 +
  // 135080 - 719468 gives day 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(y + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

}  // namespace

DateTime ToDateTime(LocalMillis ms) {
  // Division truncates towards zero, so negatives are shifted first to round down: -1 ms gives
  // second -1, day -1 and rest 86399, which is 1969-12-31 23:59:59.
  std::int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  std::int64_t rest = secs - days * 86400;
  DateTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

LocalMillis ToLocalMillis(const DateTime& t) {
  std::int64_t days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  return ((days * 86400) + t.hour * 3600 + t.minute * 60 + t.second) * 1000;
}

std::optional<LocalMillis> ParseClockSetting(std::string_view text) {
  // Exactly "YYYY-MM-DD hh:mm:ss".
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t width) {
    int n = 0;
    for (std::size_t i = at; i < at + width; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  DateTime t{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  const LocalMillis ms = ToLocalMillis(t);
  const DateTime back = ToDateTime(ms);
  // A day has no upper check above, so this comparison catches it: 12-45 comes back as 01-14.
  if (back.month != t.month || back.day != t.day) return std::nullopt;  // 02-30, 04-31 ...
  return ms;
}

namespace {

LocalMillis MachineLocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t secs = ts.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  // tm_gmtoff is the seconds east of UTC, so adding it turns UTC into local time, daylight saving
  // included.
  return (static_cast<LocalMillis>(secs) + local.tm_gmtoff) * 1000 + ts.tv_nsec / 1000000;
}

// How far the clock setting puts the program's clock from the machine's, fixed at the first read.
LocalMillis SettingOffset() {
  // Initialised on the first call; if the setting is bad the exception leaves it uninitialised,
  // and the next call tries again.
  static const LocalMillis offset = [] {
    const char* setting = std::getenv("SHELFWARD_CLOCK");
    if (setting == nullptr || *setting == '\0') return LocalMillis{0};
    const std::optional<LocalMillis> start = ParseClockSetting(setting);
    if (!start)
      throw std::runtime_error(std::string("the clock setting SHELFWARD_CLOCK=\"") + setting +
                               "\" is not a date and time YYYY-MM-DD hh:mm:ss");
    return *start - MachineLocalNow();
  }();
  return offset;
}

}  // namespace

LocalMillis LocalClockNow() { return MachineLocalNow() + SettingOffset(); }

std::string DateText(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

std::string TimeText(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

}  // namespace shelfward
