/*
 * Checks the UTF-8 helpers three ways: whether a byte string is valid, what one decoding step
 * yields, and what a repaired text looks like. The tables hold raw bytes, and a failing row prints
 * its name while the remaining rows still run. The last test joins the helpers by decoding what
 * append_utf8 wrote.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace keyloom {
namespace {

// Strict UTF-8: what both the key rule and the signature files accept.
TEST(Utf8, ValidityFollowsTheStrictRules) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "trusted comment", true},
      {"two bytes", "\xC3\xA4", true},
      {"three bytes", "\xE4\xB8\xAD", true},
      {"four bytes", "\xF0\x9F\x94\x91", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lone continuation", "\x80", false},
      {"cut short", "\xE4\xB8", false},
      {"bad continuation", "\xE4\x41\xAD", false},
      {"0xFF", "\xFF", false},
      {"NUL is text", std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
  }
}

TEST(Utf8, DecodeTakesTheWholeCharacterOrTheInvalidRun) {
  struct Case {
    const char* name;
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  // An invalid run ends before the first byte that cannot continue the character. E4 B8 could
  // still become one, so both bytes form a run of 2; after E0 the second byte must be A0 to BF, so
  // E0 80 80 gives a run of 1.
  const Case cases[] = {
      {"ascii", "a", U'a', 1, true},
      {"two bytes", "\xC3\xA4", U'\u00E4', 2, true},
      {"ideographic space", "\xE3\x80\x80", U'\u3000', 3, true},
      {"four bytes", "\xF0\x9F\x94\x91", U'\U0001F511', 4, true},
      {"cut short after two", "\xE4\xB8", 0xFFFD, 2, false},
      {"bad second byte", "\xE0\x80\x80", 0xFFFD, 1, false},
      {"bad third byte", "\xE4\xB8\x41", 0xFFFD, 2, false},
      {"never a lead byte", "\xC1\x81", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    Utf8Char got = decode_utf8(c.bytes, 0);
    EXPECT_EQ(got.code_point, c.code_point) << c.name;
    EXPECT_EQ(got.length, c.length) << c.name;
    EXPECT_EQ(got.valid, c.valid) << c.name;
  }
}

TEST(Utf8, LossyReplacesEachInvalidRunAndRoundTripsTheRest) {
  // The literal is split because a hex escape takes in every hex digit that follows, so the b
  // would become part of it.
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_lossy("\xE4\xB8"
                       "x"),
            "\xEF\xBF\xBD"
            "x");
  EXPECT_EQ(utf8_lossy("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  // One code point for each encoded length from one to four bytes, then the largest one.
  for (char32_t cp : {U'a', U'\u00E4', U'\u4E2D', U'\U0001F511', char32_t{0x10FFFF}}) {
    std::string out;
    append_utf8(out, cp);
    Utf8Char back = decode_utf8(out, 0);
    EXPECT_TRUE(back.valid) << static_cast<unsigned>(cp);
    EXPECT_EQ(back.code_point, cp);
    EXPECT_EQ(back.length, out.size());
  }
}

}  // namespace
}  // namespace keyloom
