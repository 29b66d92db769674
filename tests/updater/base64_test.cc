/*
 * Runs base64_decode over tables of text and checks either the decoded bytes or the exact error
 * message. The accepted form is strict: standard alphabet, full padding, no white space and unused
 * bits of zero.
 */
#include "updater/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::updater {
namespace {

TEST(Base64, DecodesCanonicalText) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // The explicit length 4 keeps the zero bytes: a string built from the bare literal would end at
  // the first of them and be empty.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"Zg==", "f"},
           {"Zm8=", "fo"},
           {"Zm9v", "foo"},
           {"Zm9vYmFy", "foobar"},
           {"AP8A/w==", std::string("\x00\xff\x00\xff", 4)},
           {"+/+/", "\xfb\xff\xbf"},
       }) {
    auto r = base64_decode(c.text);
    EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
    if (!r.ok()) continue;
    EXPECT_EQ(*r, c.bytes) << c.text;
  }
}

TEST(Base64, RefusesMalformedTextWithTheDecoderMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Symbols are named by byte value, offsets count from 0, and the length leaves padding out, so
  // "Zm9vY===" reports 5. In "Zh==" the h stands for 33, binary 100001; its last four bits belong
  // to no byte and must be zero, as in g, 32.
  for (const Case& c : std::vector<Case>{
           {"Zm9v!", "Invalid symbol 33, offset 4."},
           {"Zm 9v", "Invalid symbol 32, offset 2."},
           {"Zm9v\n", "Invalid symbol 10, offset 4."},
           {"Zm9-", "Invalid symbol 45, offset 3."},  // URL-safe alphabet is not accepted
           {"Zm9_", "Invalid symbol 95, offset 3."},
           {std::string("Zg\xc3\xa9", 4), "Invalid symbol 195, offset 2."},
           {"Zg==Zg==", "Invalid symbol 61, offset 2."},  // padding in the middle
           {"Zg=*", "Invalid symbol 42, offset 3."},
           {"Z", "Invalid input length: 1"},
           {"Zm9vY", "Invalid input length: 5"},
           {"Zm9vY===", "Invalid input length: 5"},
           {"Zg", "Invalid padding"},  // padding is required
           {"Zm8", "Invalid padding"},
           {"Zg=", "Invalid padding"},
           {"Zg===", "Invalid padding"},
           {"Zm9v=", "Invalid padding"},
           {"Zm9v====", "Invalid padding"},
           {"Zh==", "Invalid last symbol 104, offset 1."},  // non-zero unused bits
           {"Zm9=", "Invalid last symbol 57, offset 2."},
       }) {
    auto r = base64_decode(c.text);
    EXPECT_FALSE(r.ok()) << c.text;
    if (r.ok()) continue;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace keyloom::updater
