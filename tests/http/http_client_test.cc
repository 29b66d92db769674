/*
 * Pins down which content length texts parse to a number and which give no value.
 */
#include "http/http_client.h"

#include <gtest/gtest.h>

namespace keyloom::http {
namespace {

TEST(ContentLength, IsDigitsWithAnOptionalPlus) {
  EXPECT_EQ(parse_content_length("0"), 0u);
  EXPECT_EQ(parse_content_length("1234"), 1234u);
  EXPECT_EQ(parse_content_length("+12"), 12u);
  // The largest 64-bit value is accepted; one more, ending in 616, is refused rather than wrapped
  // to 0.
  EXPECT_EQ(parse_content_length("18446744073709551615"), UINT64_MAX);
  for (const char* bad :
       {"", "+", "-1", " 12", "12 ", "1e3", "0x10", "++1", "18446744073709551616"}) {
    EXPECT_FALSE(parse_content_length(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace keyloom::http
