// RFC 3339 date-times, as release manifests give their publication time:
// strict parsing with range checks, and writing back with the offset kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace keyloom::updater {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;  // fraction of the second, truncated to nanoseconds
  int offset_minutes = 0;        // east of UTC
};

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)", "T" and "Z" in either
// case. A second of 60 is accepted only where a leap second can fall (23:59
// UTC). The error is the reason, e.g. "the month is out of range".
Result<DateTime> parse_rfc3339(std::string_view text);

// Upper-case "T"; the fraction without trailing zeros (none when zero); "Z"
// for a zero offset, else "+hh:mm"/"-hh:mm".
std::string format_rfc3339(const DateTime& value);

}  // namespace keyloom::updater
