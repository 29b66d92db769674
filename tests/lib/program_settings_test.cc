/*
 * Builds the shell settings from the program's built-in inputs and checks the facts that the
 * window, the embedded page and the command bridge rely on. Each test builds its own settings and
 * follows one strand of them: the window's size and colours, the page's content policy, the
 * commands granted to a window, or inputs that must make the build fail. The colours and the
 * script hash are worked out from the embedded assets, so the expected values follow the page when
 * it changes.
 */
#include "lib/program_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../shell/script_hash.h"
#include "config/build_settings.h"
#include "secure/sodium_start.h"

namespace keyloom::lib {
namespace {

using shell_test::sha256_source;

// Splits at each "; " without dropping empty pieces. For "a; b" it takes "a", goes on at 3 and
// takes "b"; the end is then the text's size, and adding 2 puts start past it, which ends the
// loop. An empty text gives one empty piece.
std::vector<std::string> split_directives(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find("; ", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

shell::ShellSettings built() {
  Result<shell::ShellSettings> settings = build_program_settings(builtin_settings_inputs());
  EXPECT_TRUE(settings.ok()) << settings.error();
  return std::move(settings).value();
}

TEST(ShellSettings, IdentityAndTheOneWindow) {
  shell::ShellSettings s = built();
  EXPECT_EQ(s.identity.product_name, "Keyloom");
  EXPECT_EQ(s.identity.version, build::kVersion);
  EXPECT_EQ(s.identity.identifier, "com.lumox.keyloom");
  ASSERT_EQ(s.windows.size(), 1u);
  const shell::WindowSettings& w = s.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Keyloom");
  EXPECT_EQ(w.page, "/index.html");
  // The exact sizes are checked on the real window (tests/e2e/test_window.py)
  // and the page is laid out at both in the browser tests; here the facts
  // that hold whatever they are: the minimum is below the start size, and
  // both fit a 1366x768 screen less a task bar.
  EXPECT_GT(w.min_width, 0);
  EXPECT_GT(w.min_height, 0);
  EXPECT_LE(w.min_width, w.width);
  EXPECT_LE(w.min_height, w.height);
  // Only the start size is held against the screen: the minimum is no larger, so it fits as well.
  // The height may be at most 720.
  EXPECT_LE(w.width, 1366);
  EXPECT_LE(w.height, 768 - 48);
  EXPECT_TRUE(w.resizable && w.centred);
  EXPECT_FALSE(w.zoom_shortcuts);
}

// The window is painted in these before the page is: they must be the
// stylesheet's page background, or the start flashes another colour.
TEST(ShellSettings, WindowBackgroundsAreThePagesOwn) {
  shell::ShellSettings s = built();
  ASSERT_NE(s.assets, nullptr);
  ASSERT_EQ(s.windows.size(), 1u);
  std::vector<std::string> backgrounds;
  for (const shell::EmbeddedAsset& asset : s.assets->entries) {
    if (asset.content_type != "text/css") continue;
    Result<std::string> css = shell::decompress(asset);
    ASSERT_TRUE(css.ok());
    // The colon right after the name keeps longer names that begin with --bg from matching.
    for (std::size_t at = css->find("--bg:"); at != std::string::npos;
         at = css->find("--bg:", at + 1)) {
      const std::size_t hash = css->find('#', at);
      // Takes the # and six digits, so the stylesheet has to write these colours in the long form;
      // a short #fff would pull in the characters after it.
      backgrounds.push_back(css->substr(hash, 7));
    }
  }
  // The order matters: the first declaration found is compared with the light background and the
  // second with the dark one.
  ASSERT_EQ(backgrounds.size(), 2u) << "--bg in the light and the dark scheme";
  EXPECT_EQ(s.windows[0].background_light, backgrounds[0]);
  EXPECT_EQ(s.windows[0].background_dark, backgrounds[1]);
}

TEST(ShellSettings, ServedPageCarriesThePolicyWithTheServedScriptsHash) {
  // libsodium has to be initialised before its functions are used, so this comes ahead of the
  // hashing.
  ASSERT_TRUE(secure::start_sodium());
  shell::ShellSettings s = built();
  ASSERT_NE(s.assets, nullptr);
  std::string script_hash;
  for (const shell::EmbeddedAsset& asset : s.assets->entries) {
    if (asset.content_type == "text/javascript") {
      Result<std::string> bytes = shell::decompress(asset);
      EXPECT_TRUE(bytes.ok());
      if (!bytes.ok()) continue;
      script_hash = sha256_source(*bytes);
    }
  }
  ASSERT_FALSE(script_hash.empty());
  ASSERT_NE(shell::find_asset(*s.assets, "/index.html"), nullptr);
  const std::string text =
      shell::policy_text(s.policy, shell::page_script_hashes(*s.assets, "/index.html"));
  // Facts the page and the bridge depend on, each able to fail on its own;
  // the whole text is what the page's browser tests serve.
  const std::vector<std::string> directives = split_directives(text);
  for (const char* expected : {"default-src 'self'", "object-src 'none'", "base-uri 'none'",
                               "frame-ancestors 'none'", "form-action 'none'"}) {
    EXPECT_NE(std::find(directives.begin(), directives.end(), expected), directives.end())
        << expected;
  }
  // The whole directive is compared, so a second hash or any other added source fails. The hash
  // computed here from the unpacked script must also agree with the one page_script_hashes gives.
  EXPECT_NE(std::find(directives.begin(), directives.end(), "script-src 'self' " + script_hash),
            directives.end())
      << text;  // the served script and nothing inline
  const std::string* connect = nullptr;
  for (const std::string& d : directives) {
    // The space after the name makes the whole name match. The pointer stays valid because the
    // vector is not changed afterwards.
    if (d.rfind("connect-src ", 0) == 0) connect = &d;
  }
  ASSERT_NE(connect, nullptr) << text;
  EXPECT_NE(connect->find(" ipc:"), std::string::npos);  // the bridge's transports
  EXPECT_NE(connect->find(" http://bridge.localhost"), std::string::npos);
  EXPECT_EQ(text.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(directives.front(), "default-src 'self'");
}

TEST(ShellSettings, PermissionTableOfTheMainWindow) {
  shell::ShellSettings s = built();
  for (const char* granted :
       {"app.version", "resources.close", "opener.open_url", "opener.reveal_item",
        "process.restart", "updater.check", "updater.download", "updater.install",
        "updater.download_and_install", "keys.check"}) {
    EXPECT_NE(s.permissions.find("main", granted), nullptr) << granted;
    // The same command under another window label finds nothing: a grant belongs to a window, not
    // to the program.
    EXPECT_EQ(s.permissions.find("other", granted), nullptr) << granted;
  }
  // load_state and apply_config are commands the program's own handler serves, yet they have no
  // grant in this table.
  for (const char* refused : {"process.exit", "opener.open_path", "load_state", "apply_config"}) {
    EXPECT_EQ(s.permissions.find("main", refused), nullptr) << refused;
  }
  const shell::Grant* open_url = s.permissions.find("main", "opener.open_url");
  ASSERT_NE(open_url, nullptr);
  const std::string relay(build::kRelayOrigin);
  const std::string host = relay.substr(std::string("https://").size());
  EXPECT_TRUE(shell::url_matches_any(open_url->url_scope, relay + "/keys"));
  EXPECT_TRUE(shell::url_matches_any(open_url->url_scope, relay + "/any/path?q=1"));
  EXPECT_FALSE(shell::url_matches_any(open_url->url_scope, "http://" + host + "/keys"));
  EXPECT_FALSE(shell::url_matches_any(open_url->url_scope, "https://other.example/keys"));
  // In this address the relay's name is only the user part before the @, and the host is
  // evil.example. In the next one it is only the front of a longer host name. Comparing the
  // address's beginning as plain text would accept both.
  EXPECT_FALSE(shell::url_matches_any(open_url->url_scope, relay + "@evil.example/keys"));
  EXPECT_FALSE(shell::url_matches_any(open_url->url_scope, relay + ".evil.com/keys"));
}

TEST(ShellSettings, BuildingFailsOnABadVersionOrAnInsecureEndpoint) {
  SettingsInputs bad_version = builtin_settings_inputs();
  // Two numbers are too few for a version here.
  bad_version.version = "0.1";
  EXPECT_FALSE(build_program_settings(bad_version).ok());

  SettingsInputs insecure = builtin_settings_inputs();
  // The first endpoint is acceptable and the second is not, so a check of the first alone would
  // miss it; one plain http address fails the build.
  insecure.updater.endpoints = {"https://update.example/latest.json",
                                "http://update.example/latest.json"};
  Result<shell::ShellSettings> s = build_program_settings(insecure);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "The configured updater endpoint must use a secure protocol like `https`.");
}

}  // namespace
}  // namespace keyloom::lib
