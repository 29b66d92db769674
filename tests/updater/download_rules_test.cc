/*
 * Checks two small text rules the download relies on: how a status code is worded in errors, and
 * which Content-Length texts count as a number.
 */
#include <gtest/gtest.h>

#include "http/status_text.h"
#include "updater/download.h"

namespace keyloom::updater {
namespace {

TEST(StatusText, NamesRegisteredCodesAndMarksOthers) {
  EXPECT_EQ(http::status_text(404), "404 Not Found");
  EXPECT_EQ(http::status_text(418), "418 I'm a teapot");
  EXPECT_EQ(http::status_text(451), "451 Unavailable For Legal Reasons");
  EXPECT_EQ(http::status_text(500), "500 Internal Server Error");
  EXPECT_EQ(http::status_text(308), "308 Permanent Redirect");
  EXPECT_EQ(http::status_text(599), "599 <unknown status code>");
  EXPECT_EQ(http::status_text(299), "299 <unknown status code>");
}

TEST(ContentLength, IsDigitsWithAnOptionalPlus) {
  EXPECT_EQ(http::parse_content_length("0"), 0u);
  EXPECT_EQ(http::parse_content_length("1234"), 1234u);
  EXPECT_EQ(http::parse_content_length("+12"), 12u);
  // The largest 64-bit value is still accepted; the last entry of the list below is one more and
  // must be refused, not wrap round to 0.
  EXPECT_EQ(http::parse_content_length("18446744073709551615"), UINT64_MAX);
  for (const char* bad :
       {"", "+", "-1", " 12", "12 ", "1e3", "0x10", "++1", "18446744073709551616"}) {
    EXPECT_FALSE(http::parse_content_length(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace keyloom::updater
