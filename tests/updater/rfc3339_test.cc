#include "updater/rfc3339.h"

#include <gtest/gtest.h>

#include <string>

namespace keyloom::updater {
namespace {

TEST(Rfc3339, WritesBackWithTheOffsetKept) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"2024-05-01T12:30:00Z", "2024-05-01T12:30:00Z"},
      {"2024-05-01t12:30:00z", "2024-05-01T12:30:00Z"},
      {"2024-05-01T12:30:00+08:00", "2024-05-01T12:30:00+08:00"},
      {"2024-05-01T12:30:00-03:30", "2024-05-01T12:30:00-03:30"},
      {"2024-05-01T12:30:00+00:00", "2024-05-01T12:30:00Z"},
      {"2024-05-01T12:30:00.250Z", "2024-05-01T12:30:00.25Z"},
      {"2024-05-01T12:30:00.000Z", "2024-05-01T12:30:00Z"},
      {"2024-05-01T12:30:00.1234567891234Z", "2024-05-01T12:30:00.123456789Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
      {"2017-01-01T07:59:60+08:00", "2017-01-01T07:59:60+08:00"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_rfc3339(c.in);
    EXPECT_TRUE(parsed.ok()) << c.in << ": " << parsed.error();
    if (!parsed.ok()) continue;
    EXPECT_EQ(format_rfc3339(*parsed), c.out) << c.in;
  }
}

TEST(Rfc3339, RefusesWhatIsNoDateTime) {
  const char* cases[] = {
      "",
      "2024-05-01",                 // no time
      "2024-05-01 12:30:00Z",       // blank instead of T
      "2024-05-01T12:30Z",          // no seconds
      "2024-05-01T12:30:00",        // no offset
      "2024-13-01T00:00:00Z",       // month
      "2023-02-29T00:00:00Z",       // not a leap year
      "2024-04-31T00:00:00Z",       // day of a 30-day month
      "2024-05-01T24:00:00Z",       // hour
      "2024-05-01T12:60:00Z",       // minute
      "2024-05-01T12:30:60Z",       // a leap second at the wrong time
      "2024-05-01T12:30:00.Z",      // empty fraction
      "2024-05-01T12:30:00+0800",   // offset without colon
      "2024-05-01T12:30:00+24:00",  // offset hour
      "2024-05-01T12:30:00Zjunk",   // trailing characters
      "24-05-01T12:30:00Z",         // short year
  };
  for (const char* c : cases) {
    EXPECT_FALSE(parse_rfc3339(c).ok()) << c;
  }
  EXPECT_EQ(parse_rfc3339("2024-13-01T00:00:00Z").error(), "the month is out of range");
}

}  // namespace
}  // namespace keyloom::updater
