// A point in time on the system's wall clock, in 100 ns ticks since 1970:
// room for some 29,000 years either way. The standard clock's own time point
// counts nanoseconds in 64 bits and runs out in April 2262, after which the
// clock and file times would wrap to 1677 (and backups be named 1970).
#pragma once

#include <chrono>
#include <cstdint>

namespace keyloom {

using WallTime =
    std::chrono::time_point<std::chrono::system_clock,
                            std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>;

// Seconds and nanoseconds since 1970, as the systems report them.
inline WallTime wall_time(std::int64_t seconds, std::int64_t nanoseconds) {
  return WallTime(std::chrono::seconds(seconds)) + WallTime::duration(nanoseconds / 100);
}

}  // namespace keyloom
