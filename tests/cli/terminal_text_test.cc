// What reaches the terminal of text from other people's files.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace keyloom::cli {
namespace {

// Text comes out unchanged except for characters that could steer the terminal or reorder what it
// shows, which are spelled out as visible escapes.
TEST(TerminalText, ControlsAreShownNotObeyed) {
  struct Case {
    // The input is a std::string so that the NUL row can carry its full three bytes.
    std::string name, in, out;
  };
  const Case cases[] = {
      {"plain text stays", "gpt-6.3 \"Astra\" C:\\Users\\ann", "gpt-6.3 \"Astra\" C:\\Users\\ann"},
      {"Chinese stays", "已保存 …3333", "已保存 …3333"},
      {"cursor up and erase", "\r\x1b[5A\x1b[J", "\\u000d\\u001b[5A\\u001b[J"},
      {"line feed and tab", "a\nb\tc", "a\\u000ab\\u0009c"},
      {"NUL", std::string("a\0b", 3), "a\\u0000b"},
      {"DEL", "a\x7f", "a\\u007f"},
      {"C1 CSI as a character",
       "a\xc2\x9b"
       "5A",
       "a\\u009b5A"},
      {"C1 NEL", "\xc2\x85", "\\u0085"},
      {"U+00A0 is printable", "\xc2\xa0", "\xc2\xa0"},
      {"right-to-left override", "evil\xe2\x80\xaemoc.", "evil\\u202emoc."},
      {"left-to-right embedding", "\xe2\x80\xaa", "\\u202a"},
      {"isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
      {"U+2065 and U+206A are not isolates", "\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x81\xa5\xe2\x81\xaa"},
      {"a lone 8-bit CSI byte",
       "a\x9b"
       "5A",
       "a\\x9b5A"},
      {"a cut-off sequence", "a\xe2\x80", "a\\xe2\\x80"},
      {"emoji stays", "\xf0\x9f\x94\x91", "\xf0\x9f\x94\x91"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_text(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace keyloom::cli
