/*
 * Checks the two steps of reading JSON with comments: strip_jsonc blanks out what plain JSON does
 * not allow, and parse_jsonc yields a document or nothing. Bad input is reported through an empty
 * optional in both.
 */
#include "opencode/jsonc.h"

#include <gtest/gtest.h>

#include <string>

namespace keyloom::opencode {
namespace {

// Removed characters become spaces and line breaks stay, so the text keeps its length and
// positions: "// note" turns into seven spaces. A comma is blanked only between a value and a
// closing bracket, with spaces or comments allowed between. An unclosed comment or string gives
// nullopt.
TEST(StripJsonc, CommentsAndTrailingCommasOutsideStrings) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {R"({"a": 1})", R"({"a": 1})"},
      {"{\"a\": 1 // note\n}", "{\"a\": 1        \n}"},
      {"{/* x\ny */\"a\": 1}", "{    \n    \"a\": 1}"},
      {R"({"a": 1,})", R"({"a": 1 })"},
      {"[1, 2 ,\n ]", "[1, 2  \n ]"},
      {"{\"a\": [1,], }", "{\"a\": [1 ]  }"},
      {"{\"a\": 1, // last\n}", "{\"a\": 1         \n}"},
      {"{\"a\": 1, /* c */ }", "{\"a\": 1          }"},
      // Inside strings nothing changes: slashes, stars, commas, escaped quotes.
      {R"({"u": "https://x//y/*z*/", "c": ",}", "q": "\",]"})",
       R"({"u": "https://x//y/*z*/", "c": ",}", "q": "\",]"})"},
      {R"({"a": 1,, })", R"({"a": 1,, })"},  // no value before it: left to fail
      {"[,]", "[,]"},
      {"{\"a\": 1 /* open", std::nullopt},
      {"{\"a\": \"open", std::nullopt},
      {"{\"a\": \"esc\\", std::nullopt},
      {"// only a comment", "                 "},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_jsonc(c.in), c.out) << c.in;
  }
}

TEST(ParseJsonc, ReadsWhatOpenCodeReads) {
  const char* const good[] = {
      "\xEF\xBB\xBF{\"model\": \"m\"}",
      "{\n  // the model\n  \"model\": \"m\", /* trailing */\n}\n",
      "{\"model\": \"m\",\n \"x\": [1, 2,],}",
  };
  for (const char* text : good) {
    std::optional<Document> doc = parse_jsonc(text);
    EXPECT_TRUE(doc) << text;
    if (!doc) continue;
    EXPECT_EQ(doc->at("model"), "m");
  }
  // The limit itself is accepted; the last bad case wraps the same text in one more pair of
  // brackets and must fail.
  std::string deep(kMaxJsoncDepth, '[');
  deep += std::string(kMaxJsoncDepth, ']');
  EXPECT_TRUE(parse_jsonc(deep));
  // The explicit length of 3 keeps the NUL byte, which would otherwise end the string and leave a
  // valid "{}".
  const std::string bad[] = {"{\"model\": }", "{,}",   "[1,,]",
                             "{\"a\": 1} x",  "{} /*", std::string("{}\0", 3),
                             "[" + deep + "]"};
  for (const std::string& text : bad) EXPECT_FALSE(parse_jsonc(text)) << text;
}

}  // namespace
}  // namespace keyloom::opencode
