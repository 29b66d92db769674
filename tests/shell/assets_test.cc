/*
 * Checks the table of compressed page files and the content policy text built for them. A path is
 * looked up to find an entry, the entry is decompressed, and the result is compared with what the
 * table records about it. The script's recorded hash is compared with one computed from the
 * decompressed bytes, which ties the policy to the script that is really served.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include "script_hash.h"
#include "secure/sodium_start.h"
#include "shell/content_policy.h"

namespace keyloom::shell_test {
const keyloom::shell::AssetTable& embedded_page_assets();
}

namespace keyloom::shell {
namespace {

using shell_test::sha256_source;

TEST(EmbeddedAssets, EveryFileDecompressesToItsRecordedSizeAndType) {
  const AssetTable& table = shell_test::embedded_page_assets();
  // Matches the rows below: a file added to the table fails here until it has a row of its own.
  ASSERT_EQ(table.entries.size(), 3u);
  const struct {
    const char* path;
    const char* type;
    const char* starts;
  } cases[] = {{"/index.html", "text/html", "<!doctype html>"},
               {"/assets/app.js", "text/javascript", "console.log"},
               {"/assets/app.css", "text/css", "body {"}};
  for (const auto& c : cases) {
    const EmbeddedAsset* asset = find_asset(table, c.path);
    EXPECT_NE(asset, nullptr) << c.path;
    // Goes on to the next row instead of ending the test, so one missing file does not hide the
    // state of the others, and the null pointer is not followed.
    if (asset == nullptr) continue;
    EXPECT_EQ(asset->content_type, c.type);
    Result<std::string> bytes = decompress(*asset);
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    if (!bytes.ok()) continue;
    EXPECT_EQ(bytes->size(), asset->size);
    EXPECT_TRUE(bytes->starts_with(c.starts)) << c.path;
  }
  // The page keeps its UTF-8 text byte for byte.
  EXPECT_NE(load_asset(table, "/index.html")->find("页面"), std::string::npos);
}

TEST(EmbeddedAssets, UnknownPathsAreNotFound) {
  const AssetTable& table = shell_test::embedded_page_assets();
  // Lookup is by exact path: no default page for a directory, no resolving of "..", no adding of
  // the leading slash, and case counts.
  for (const char* path :
       {"/", "", "/index.htm", "/assets/", "/assets/../index.html", "index.html", "/INDEX.HTML"}) {
    EXPECT_EQ(find_asset(table, path), nullptr) << path;
    EXPECT_FALSE(load_asset(table, path).ok()) << path;
  }
}

TEST(EmbeddedAssets, DamagedStreamIsReported) {
  const AssetTable& table = shell_test::embedded_page_assets();
  // A copy, so the table shared with the other tests stays whole.
  EmbeddedAsset broken = *find_asset(table, "/assets/app.js");
  broken.size += 1;  // recorded size disagrees with the stream
  EXPECT_FALSE(decompress(broken).ok());
  // Copied afresh to get the right size back; the shortened stream is then the only cause left for
  // a failure.
  broken = *find_asset(table, "/assets/app.js");
  broken.stored_size /= 2;  // truncated stream
  EXPECT_FALSE(decompress(broken).ok());
}

TEST(EmbeddedAssets, ScriptHashIsTheSha256OfTheServedScript) {
  ASSERT_TRUE(secure::start_sodium());
  const AssetTable& table = shell_test::embedded_page_assets();
  Result<std::string> script = load_asset(table, "/assets/app.js");
  ASSERT_TRUE(script.ok());
  // Ends the test on another count, since element 0 is read next.
  ASSERT_EQ(table.every_page_hashes.size(), 1u);
  EXPECT_EQ(table.every_page_hashes[0], sha256_source(*script));
  // The index page has no hashes beyond those that go to every page.
  EXPECT_EQ(page_script_hashes(table, "/index.html"), table.every_page_hashes);
}

TEST(ContentPolicy, DirectivesInOrderWithHashesAddedToScriptSrc) {
  const ContentPolicy policy = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"base-uri", {"'none'"}},
  };
  // Only script-src gains the hashes, after its own sources and in the order given. Directives are
  // joined by "; " with none at the end.
  EXPECT_EQ(policy_text(policy, {"'sha256-AAA='", "'sha256-BBB='"}),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self' 'unsafe-inline'; base-uri 'none'");
  EXPECT_EQ(
      policy_text(policy, {}),
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; base-uri 'none'");
}

}  // namespace
}  // namespace keyloom::shell
