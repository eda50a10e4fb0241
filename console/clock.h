// Calendar time as the console gives it: local civil time, to the millisecond.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shelfward {

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Milliseconds since 1970-01-01 00:00 local civil time (no time zone applied afterwards).
using LocalMillis = std::int64_t;

DateTime ToDateTime(LocalMillis ms);
LocalMillis ToLocalMillis(const DateTime& t);

// The local civil time now, to the millisecond: the machine's clock, or the clock setting.
// The setting is the environment variable SHELFWARD_CLOCK="YYYY-MM-DD hh:mm:ss": the clock then
// starts at that local time when it is first read and runs on from there, so a shop can be made,
// replayed or shown at a date of its own (every test chooses its clock this way). A setting
// that is not such a date and time is a std::runtime_error naming it.
LocalMillis LocalClockNow();

// "YYYY-MM-DD hh:mm:ss" (a real calendar date, 24-hour time) as local milliseconds; nullopt
// for anything else.
std::optional<LocalMillis> ParseClockSetting(std::string_view text);

// "mm-dd-yyyy"
std::string DateText(const DateTime& t);
// "hh:mm:ss", 24-hour clock
std::string TimeText(const DateTime& t);

}  // namespace shelfward
