/*
 * Checks how URLs are matched, rewritten and recognised as the app's own, mostly with tables of
 * addresses and expected answers. The cases pair each accepted form with near misses in scheme,
 * host, port, user part or path. A last test covers permissions looked up by window label.
 */
#include "shell/url_match.h"

#include <gtest/gtest.h>

#include "shell/permissions.h"

namespace keyloom::shell {
namespace {

// The pattern fixes scheme, host and port and leaves path, query and fragment free. An explicit
// :443 equals the https default and passes, while :8443 does not. A user part is refused even when
// the host after it is the right one.
TEST(UrlScope, RelayHostWithAnyPathOnlyOverHttps) {
  auto pattern = pattern_from_origin("https://api.lumox.dev");
  ASSERT_TRUE(pattern.has_value());
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.lumox.dev", true},
      {"https://api.lumox.dev/", true},
      {"https://api.lumox.dev/keys", true},
      {"https://api.lumox.dev/console/token?x=1#top", true},
      {"https://API.Lumox.Dev/keys", true},
      {"https://api.lumox.dev:443/keys", true},
      {"http://api.lumox.dev/keys", false},
      {"https://api.lumox.dev:8443/keys", false},
      {"https://evil.example/keys", false},
      {"https://api.lumox.dev.evil.com/keys", false},
      {"https://api.lumox.dev@evil.example/keys", false},
      {"https://user:pw@api.lumox.dev/keys", false},
      {"https://evil.example/https://api.lumox.dev/", false},
      {"https://xapi.lumox.dev/", false},
      // Percent-encoded host letters name the same host; what is opened is the decoded form.
      {"https://%61pi.lumox.dev/", true},
      {"https://api.lumox.dev\\@evil.example/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"api.lumox.dev/keys", false},
      {"", false},
      {"https://", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_matches(*pattern, c.url), c.allowed) << c.url;
  }
  // Text after a NUL would go unseen by the parser: no URL at all.
  EXPECT_FALSE(
      url_matches(*pattern, std::string_view("https://api.lumox.dev\0@evil.example/", 36)));
}

TEST(UrlScope, OpenedAddressIsWrittenFromItsParsedParts) {
  // The escape %61 is the letter "a", so the rewritten address shows the host that is really
  // meant.
  EXPECT_EQ(normalized_url("https://%61pi.lumox.dev/keys"), "https://api.lumox.dev/keys");
  EXPECT_EQ(normalized_url("https://api.lumox.dev/a b"), "https://api.lumox.dev/a%20b");
  EXPECT_FALSE(normalized_url("::not a url").has_value());
  // Found by fuzzing: a form one parser read and could not write back. No address, no crash.
  EXPECT_FALSE(normalized_url("https:/*l/..//lumox/../m").has_value());
  // The length is given because a view made from the bare literal would end at the NUL, after 22
  // characters. With 24 the NUL and the "x" reach the function.
  EXPECT_FALSE(normalized_url(std::string_view("https://api.lumox.dev/\0x", 24)).has_value());
}

TEST(UrlScope, PatternAcceptsTrailingWildcardAndRefusesJunk) {
  EXPECT_TRUE(pattern_from_origin("https://api.lumox.dev/*").has_value());
  EXPECT_FALSE(pattern_from_origin("not a url").has_value());
  EXPECT_FALSE(pattern_from_origin("https://u@host").has_value());
}

TEST(SenderCheck, OnlyTheAppsOwnPagePasses) {
  const struct {
    const char* uri;
    bool app;
  } cases[] = {
      {"keyloom://app/index.html", true},
      {"keyloom://app/", true},
      {"KEYLOOM://APP/index.html?x#y", true},
      {"keyloom://other/index.html", false},
      {"keyloom://app:1/index.html", false},
      {"keyloom://x@app/index.html", false},
      {"https://app/index.html", false},
      {"https://api.lumox.dev/", false},
      {"about:blank", false},
      {"file:///index.html", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Scheme and host are compared without regard to case, and the path plays no part: "/" passes
    // as well as "/index.html". A port or a user part makes it another address.
    EXPECT_EQ(is_app_uri(c.uri, "keyloom", "app"), c.app) << c.uri;
  }
}

TEST(NavigationCheck, OnlyTheStartPageLoadsInTheWindow) {
  const struct {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"keyloom://app/index.html", true},
      {"keyloom://app/index.html#top", true},
      {"KEYLOOM://APP/index.html", true},
      {"keyloom://app/other.html", false},
      {"keyloom://app/assets/app.js", false},
      {"keyloom://app/", false},
      {"keyloom://app", false},
      {"keyloom://app/index.html?reload=1", false},
      {"keyloom://app/index.html?", false},
      {"keyloom://app/INDEX.HTML", false},
      {"keyloom://app//index.html", false},
      // The same page written differently: the parser reads it as the start page, as WebKit does.
      {"keyloom://app/sub/../index.html", true},
      {"keyloom://app/index%2Ehtml", true},
      {"keyloom://app/index%2ehtm", false},
      {"keyloom://app:1/index.html", false},
      {"keyloom://x@app/index.html", false},
      {"keyloom://elsewhere/index.html", false},
      {"https://app/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The path is compared after parsing and with case: "/sub/../index.html" and "/index%2Ehtml"
    // both become "/index.html", while "/INDEX.HTML" stays different. A fragment is ignored, but a
    // query is refused even when nothing follows the "?".
    EXPECT_EQ(is_start_page_uri(c.uri, "keyloom", "app", "/index.html"), c.allowed) << c.uri;
  }
}

TEST(PermissionSet, GrantsArePerWindowLabel) {
  PermissionSet set;
  set.grant("main", "process.restart");
  // One grant is made, then looked up with the right pair, another operation and another label. A
  // null result means not granted, so both parts of the pair must match.
  EXPECT_NE(set.find("main", "process.restart"), nullptr);
  EXPECT_EQ(set.find("main", "process.exit"), nullptr);
  EXPECT_EQ(set.find("other", "process.restart"), nullptr);
}

}  // namespace
}  // namespace keyloom::shell
