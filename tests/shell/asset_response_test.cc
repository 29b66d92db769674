// What the app scheme answers, the same for WebKit and WebView2: the page
// files with their content type, nosniff and (HTML only) the content policy
// with the page's script hash; nothing for other addresses.
#include "shell/asset_response.h"

#include <gtest/gtest.h>

#include "script_hash.h"
#include "shell/assets.h"
#include "shell/content_policy.h"

namespace keyloom::shell_test {
// Namespace and name have to match the definition, or the test does not link.
const keyloom::shell::AssetTable& embedded_page_assets();
}

namespace keyloom::shell {
namespace {

// The settings hold only a pointer to the table, so the table has to outlive them. The policy
// lists no script hash, so a hash seen in a response was added while answering.
ShellSettings fixture_settings() {
  ShellSettings settings;
  settings.assets = &shell_test::embedded_page_assets();
  settings.policy = {{"default-src", {"'self'"}}, {"script-src", {"'self'"}}};
  return settings;
}

TEST(AssetResponse, ServesThePageFilesWithTheirHeaders) {
  const ShellSettings settings = fixture_settings();
  const std::string script = *load_asset(*settings.assets, "/assets/app.js");
  // Built from the hash of the script as it is served, so a change to app.js needs no edit here.
  // The space after 'self' separates the hash from it.
  const std::string policy =
      "default-src 'self'; script-src 'self' " + shell_test::sha256_source(script);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Headers compare as a list of pairs: an extra header or another order fails a row, just as a
  // wrong value does.
  const struct {
    const char* uri;
    Headers headers;
  } cases[] = {
      {"keyloom://app/index.html",
       {{"Content-Type", "text/html; charset=utf-8"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", policy}}},
      {"keyloom://app/index.html?x=1#top",
       {{"Content-Type", "text/html; charset=utf-8"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", policy}}},
      {"keyloom://app/assets/app.js",
       {{"Content-Type", "text/javascript; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}}},
      {"keyloom://app/assets/app.css",
       {{"Content-Type", "text/css; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}}},
  };
  for (const auto& c : cases) {
    const AssetResponse response = respond_to_app_request(settings, c.uri);
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_EQ(response.headers, c.headers) << c.uri;
    // The path comes without query and fragment, so the address ending in ?x=1#top has to give the
    // same body as the plain /index.html.
    const std::string path = *app_request_path(c.uri);
    EXPECT_EQ(response.body, *load_asset(*settings.assets, path)) << c.uri;
  }
}

TEST(AssetResponse, AnswersNothingOutsideTheAppsFiles) {
  const ShellSettings settings = fixture_settings();
  // Each address misses in its own way: no file name, an unknown file, another host, a port, a
  // user name, another scheme, a longer host name, and no address at all.
  for (const char* uri :
       {"keyloom://app/", "keyloom://app/missing.html", "keyloom://other/index.html",
        "keyloom://app:80/index.html", "keyloom://user@app/index.html", "https://app/index.html",
        "keyloom://app.example/index.html", ""}) {
    const AssetResponse response = respond_to_app_request(settings, uri);
    EXPECT_EQ(response.status, 404) << uri;
    EXPECT_TRUE(response.headers.empty()) << uri;
    EXPECT_TRUE(response.body.empty()) << uri;
  }
}

}  // namespace
}  // namespace keyloom::shell
