/*
 * Table-driven checks of the ASCII case, replace and join helpers. Each test walks a local array
 * of cases and labels a mismatch with text from its row, so a new edge case is usually one more
 * row. The rows lean towards borders such as characters next to the letter range, bytes above
 * ASCII and empty strings.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom {
namespace {

TEST(AsciiLower, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"HTTPS", "https"},
      {"Example.COM", "example.com"},
      {"a-Z_0@[`{", "a-z_0@[`{"},  // the neighbours of A-Z stay
      {".EXE", ".exe"},
      {"\xC3\x84", "\xC3\x84"},  // Ä: bytes above ASCII are left alone
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_lower(c.in), c.out) << "input: " << c.in;
  }
}

TEST(AsciiIequals, IgnoresOnlyTheCaseOfAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // In the last row 0x84 and 0xA4 differ only by 0x20, the bit that separates A from a, so
  // ignoring that bit without a letter check would call them equal.
  const Case cases[] = {
      {"Location", "location", true},
      {"CONTENT-LENGTH", "content-length", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are not letters
      {"\xC3\x84", "\xC3\xA4", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* out;
  };
  const Case cases[] = {
      {"{a}/{a}", "{a}", "x", "x/x"},
      {"{a}", "{a}", "{a}{a}", "{a}{a}"},  // the replacement is not searched again
      {"aaa", "a", "aa", "aaaaaa"},
      {"none here", "{a}", "x", "none here"},
      {"%7B%7Bt%7D%7D-{{t}}", "{{t}}", "v", "%7B%7Bt%7D%7D-v"},
      {"ab", "ab", "", ""},
  };
  for (const Case& c : cases) {
    // replace_all edits its argument in place, so each row works on a copy and c.text stays intact
    // for the failure message.
    std::string text = c.text;
    replace_all(text, c.from, c.to);
    EXPECT_EQ(text, c.out) << c.text << " with " << c.from << " -> " << c.to;
  }
}

TEST(Join, PutsTheSeparatorBetweenPartsOnly) {
  struct Case {
    std::vector<std::string> parts;
    const char* separator;
    const char* out;
  };
  // Three parts take two separators even when empty: "", "b", "" gives ".b.", where skipping empty
  // parts would give "b".
  const Case cases[] = {
      {{}, "、", ""},
      {{"mcp"}, "、", "mcp"},
      {{"mcp", "theme", "provider.myrelay"}, "、", "mcp、theme、provider.myrelay"},
      {{"", "b", ""}, ".", ".b."},  // empty parts keep their separators
      {{"a", "b"}, "", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join(c.parts, c.separator), c.out) << c.out;
  }
  // Each part turned into text first.
  const std::vector<std::string_view> keys = {"linux-x86_64-deb", "linux-x86_64"};
  // The callback builds a std::string from k because a literal and a string_view cannot be added
  // with +.
  EXPECT_EQ(join(keys, ", ", [](std::string_view k) { return "\"" + std::string(k) + "\""; }),
            "\"linux-x86_64-deb\", \"linux-x86_64\"");
}

}  // namespace
}  // namespace keyloom
