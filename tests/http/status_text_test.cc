/*
 * Checks that a status code becomes its number and registered reason phrase, or its number and a
 * fixed marker.
 */
#include "http/status_text.h"

#include <gtest/gtest.h>

namespace keyloom::http {
namespace {

TEST(StatusText, NamesRegisteredCodesAndMarksOthers) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(418), "418 I'm a teapot");
  EXPECT_EQ(status_text(451), "451 Unavailable For Legal Reasons");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(308), "308 Permanent Redirect");
  // A known class such as 5xx or 2xx is not enough; the code itself must be registered.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace keyloom::http
