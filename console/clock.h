// Calendar time as the console gives it: local civil time, to the millisecond.
#pragma once

#include <cstdint>
#include <string>

namespace shelfward {

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Milliseconds since 1970-01-01 00:00 local civil time (no time zone applied afterwards).
using LocalMillis = std::int64_t;

DateTime ToDateTime(LocalMillis ms);
LocalMillis ToLocalMillis(const DateTime& t);

// "mm-dd-yyyy"
std::string DateText(const DateTime& t);
// "hh:mm:ss", 24-hour clock
std::string TimeText(const DateTime& t);

}  // namespace shelfward
