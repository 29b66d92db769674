/*
 * Follows a manifest from response text to the chosen download entry: the text is read strictly as
 * JSON, the JSON becomes a Manifest, and one platform entry is picked from it by an ordered list
 * of keys. Most tests enter through manifest_of, which joins the first two steps, and the tests
 * share no state. Error texts are compared whole where the wording is fixed, by prefix or not at
 * all elsewhere.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace keyloom::updater {
namespace {

using Json = nlohmann::ordered_json;

// The "not JSON: " prefix marks a failure of the first step, so a test can tell a badly written
// case from a refusal by parse_manifest.
Result<Manifest> manifest_of(const std::string& text) {
  auto json = parse_json_text(text);
  if (!json) return Err("not JSON: " + json.error());
  return parse_manifest(*json);
}

TEST(JsonText, IsStrictAboutTrailingTextAndDepth) {
  EXPECT_TRUE(parse_json_text("{\"a\": 1}  \r\n\t ").ok());
  EXPECT_FALSE(parse_json_text("{\"a\": 1} x").ok());
  EXPECT_FALSE(parse_json_text("{\"a\": 1}{}").ok());
  EXPECT_FALSE(parse_json_text("<html>").ok());
  EXPECT_FALSE(parse_json_text("").ok());
  // The JSON reader itself would skip a byte order mark; a manifest may not start with one.
  EXPECT_FALSE(parse_json_text("\xEF\xBB\xBF{\"a\": 1}").ok());
  // The same three bytes are accepted inside a string value; the refusal above concerns the start
  // of the text.
  EXPECT_TRUE(parse_json_text("{\"a\": \"\xEF\xBB\xBF\"}").ok());

  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  // The limit is inclusive: kMaxJsonDepth open brackets pass, one more does not.
  EXPECT_TRUE(parse_json_text(nested(kMaxJsonDepth)).ok());
  EXPECT_FALSE(parse_json_text(nested(kMaxJsonDepth + 1)).ok());
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_json_text("[\"" + nested(200) + "\\\"[[\"]").ok());
}

TEST(Manifest, ReadsBothForms) {
  // "vv1.2.0-rc.1+b7" reads as 1.2.0-rc.1+b7, so repeated leading v's are dropped, and a null
  // pub_date counts as absent.
  auto single = manifest_of(R"({"version":"vv1.2.0-rc.1+b7","notes":"n","pub_date":null,
      "url":"https://example.com/a.exe","signature":"sig"})");
  ASSERT_TRUE(single.ok()) << single.error();
  EXPECT_EQ(single->version.to_string(), "1.2.0-rc.1+b7");
  EXPECT_EQ(single->notes, "n");
  EXPECT_FALSE(single->pub_date.has_value());
  ASSERT_TRUE(single->single.has_value());
  EXPECT_EQ(single->single->signature, "sig");

  // The version comes from `name` when `version` is absent. With `platforms` present, a top-level
  // `url` that is no URL does not spoil the manifest, and the unknown field `extra` is ignored.
  auto multi = manifest_of(R"({"name":"0.2.0","url":"not a url","platforms":{
      "linux-x86_64":{"url":"https://example.com/l","signature":"a","extra":1},
      "windows-x86_64":{"url":"https://example.com/w","signature":"b"}}})");
  ASSERT_TRUE(multi.ok()) << multi.error();
  EXPECT_EQ(multi->version.to_string(), "0.2.0");
  ASSERT_TRUE(multi->platforms.has_value());
  ASSERT_EQ(multi->platforms->size(), 2u);
  EXPECT_EQ((*multi->platforms)[1].first, "windows-x86_64");
}

TEST(Manifest, RefusesInvalidManifests) {
  struct Case {
    const char* json;
    const char* error;  // the whole text, or "" when only refusal matters
  };
  // `url` is looked at before `signature`: with both absent, the error names `url`. A null
  // `version` counts as missing. A `platforms` of the wrong type is refused even beside a good
  // top-level url and signature.
  const Case cases[] = {
      {R"({"notes":"only notes"})", "missing field `version`"},
      {R"({"version":null,"url":"https://e/a","signature":"s"})", "missing field `version`"},
      {R"({"version":12,"url":"https://e/a","signature":"s"})", ""},
      {R"({"version":"1.2","url":"https://e/a","signature":"s"})", ""},
      {R"({"version":"1.2.0","notes":5,"url":"https://e/a","signature":"s"})", ""},
      {R"({"version":"1.2.0"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.2.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version":"1.2.0","url":"https://e/a"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.2.0","url":"::nope","signature":"s"})", ""},
      {R"({"version":"1.2.0","platforms":[],"url":"https://e/a","signature":"s"})", ""},
      {R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://e/a"}}})", ""},
      {R"({"version":"1.2.0","platforms":{"windows-x86_64":{"signature":"s","url":"%"}}})", ""},
      {R"([1,2])", ""},
  };
  for (const Case& c : cases) {
    auto m = manifest_of(c.json);
    EXPECT_FALSE(m.ok()) << c.json;
    if (m.ok()) continue;
    // A slip in a case's JSON would also be refused, but for the wrong reason. Starting at 0,
    // rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(m.error().rfind("not JSON", 0), std::string::npos) << c.json;
    if (c.error[0] != '\0') {
      EXPECT_EQ(m.error(), c.error) << c.json;
    }
  }
  auto bad_date = manifest_of(
      R"({"version":"1.2.0","pub_date":"yesterday","url":"https://e/a","signature":"s"})");
  ASSERT_FALSE(bad_date.ok());
  EXPECT_EQ(bad_date.error().rfind("invalid value for `pub_date`: ", 0), 0u) << bad_date.error();
}

TEST(Manifest, ChoosesTheFirstPlatformKeyPresent) {
  // The manifest lists the plain key first, yet the nsis entry wins: the order of the caller's
  // keys decides, not the order in the manifest.
  auto both = manifest_of(R"({"version":"1.0.0","platforms":{
      "windows-x86_64":{"url":"https://e/plain","signature":"p"},
      "windows-x86_64-nsis":{"url":"https://e/nsis","signature":"n"}}})");
  ASSERT_TRUE(both.ok());
  auto chosen = choose_platform(*both, {"windows-x86_64-nsis", "windows-x86_64"}, false);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen->signature, "n");

  auto neither = choose_platform(*both, {"darwin-aarch64"}, true);
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(neither.error(),
            "the platform `darwin-aarch64` was not found in the response `platforms` object");

  auto other = manifest_of(R"({"version":"1.0.0","url":"https://e/top","signature":"t",
      "platforms":{"linux-x86_64":{"url":"https://e/l","signature":"l"}}})");
  ASSERT_TRUE(other.ok());
  // No key matches, and the top-level url and signature are not used instead: once `platforms` is
  // there, the choice is made within it.
  auto fallback = choose_platform(*other, {"windows-x86_64-nsis", "windows-x86_64"}, false);
  ASSERT_FALSE(fallback.ok());
  EXPECT_EQ(fallback.error(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
            "found in the response `platforms` object");
}

}  // namespace
}  // namespace keyloom::updater
