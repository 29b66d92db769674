// The update check against a real HTTPS server on the loopback interface.
#include "updater/update_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/build_settings.h"
#include "http_fixture.h"

namespace keyloom::updater {
namespace {

using http::testing::ClosedPort;
using http::testing::TestServer;
using nlohmann::json;

// The url names a port on this machine that no test here connects to: the check only passes the
// address on, so it need not be reachable. Tests that care about a particular url or signature
// write their own manifest.
json manifest(const std::string& version) {
  return {{"version", version},
          {"notes", "notes of " + version},
          {"url", "https://127.0.0.1:1/keyloom.exe"},
          {"signature", "c2ln"}};
}

// The manifest is dumped to text first, so the route holds the body as a string to be sent, not as
// nested JSON the server would have to serialise itself.
json body_route(const json& value) { return {{"body", value.dump()}}; }

class CheckTest : public ::testing::Test {
 protected:
  UpdateSettings settings_for(std::vector<std::string> endpoints) const {
    // Everything except the endpoints stays as built in, so the tests run with the program's own
    // settings.
    UpdateSettings s = builtin_update_settings();
    s.endpoints = std::move(endpoints);
    return s;
  }
  CheckOptions options() const {
    CheckOptions o;
    // Trust in the test server comes from this file. A test that resets it falls back to the
    // system's certificate store.
    o.ca_file = server.ca_file();
    // Long enough for a loopback answer. Tests that wait for the time-out to expire set a shorter
    // one on their copy.
    o.timeout_ms = 2000;
    return o;
  }
  Result<std::optional<Update>> check(std::vector<std::string> endpoints) const {
    return check_for_update(settings_for(std::move(endpoints)), options());
  }

  TestServer server;
  ClosedPort closed;
};

// How the endpoints answer and what the check makes of it.
TEST_F(CheckTest, FallsThroughEndpointsAsTheirAnswersDemand) {
  struct Case {
    const char* name;
    // A nullptr in the table becomes a JSON null here, which the loop reads as "use the closed
    // port and register no route".
    json first;           // route of /first; null: a closed port
    json second;          // route of /second; null: a closed port
    const char* version;  // the update offered, "" for none
    const char* error;    // expected error prefix, "" for success
    bool second_asked;
  };
  const json valid = body_route(manifest("0.2.0"));
  // Well-formed JSON without a version. It is the counterpart to the rows that are not JSON at
  // all: this one moves on to the next endpoint, those end the check.
  const json notes_only = body_route(json{{"notes", "no version here"}});
  // The rows fix two rules. A failed connection, an error status or JSON without a version leads
  // to the next endpoint, while a 204, a body that breaks off or one that is not JSON ends the
  // check. When every endpoint fails, the last recorded error is reported, and a bad status
  // records none: a 404 before or after a missing version leaves "missing field", an unreachable
  // endpoint after it replaces it, and two 500s leave the general message.
  const Case cases[] = {
      {"204 ends the check", {{"status", 204}}, valid, "", "", false},
      {"unreachable, then valid", nullptr, valid, "0.2.0", "", true},
      {"404, then unreachable",
       {{"status", 404}},
       nullptr,
       "",
       "error sending request for url (https://localhost:",
       true},
      {"500 twice",
       {{"status", 500}},
       {{"status", 500}},
       "",
       "Could not fetch a valid release JSON from the remote",
       true},
      {"not JSON stops at once",
       {{"body", "<html>busy</html>"}},
       valid,
       "",
       "error decoding response body for url (",
       false},
      {"a byte order mark is not JSON",
       {{"body", "\xEF\xBB\xBF" + manifest("0.2.0").dump()}},
       valid,
       "",
       "error decoding response body for url (",
       false},
      {"trailing text is not JSON",
       {{"body", manifest("0.2.0").dump() + " x"}},
       valid,
       "",
       "error decoding response body",
       false},
      {"no manifest, then valid", notes_only, valid, "0.2.0", "", true},
      {"404, then no manifest", {{"status", 404}}, notes_only, "", "missing field `version`", true},
      {"no manifest, then 404", notes_only, {{"status", 404}}, "", "missing field `version`", true},
      {"no manifest, then unreachable", notes_only, nullptr, "", "error sending request", true},
      {"head only, then valid",
       {{"body", "{}"}, {"hang", "before_head"}},
       valid,
       "0.2.0",
       "",
       true},
      {"body stalls: fails at once",
       {{"chunks", {"{\"ver", "sion\":\"0.2.0\"}"}}, {"hang", "mid_body"}},
       valid,
       "",
       "request or response body error for url (",
       false},
      {"chunked body without length",
       {{"mode", "chunked"},
        {"chunks", {"{\"version\":\"0.3.0\",", "\"url\":\"https://e/a\",\"signature\":\"s\"}"}}},
       valid,
       "0.3.0",
       "",
       false},
      {"redirect to https is followed",
       {{"status", 302}, {"headers", {{"Location", "https://localhost:{good}/moved"}}}},
       valid,
       "0.4.0",
       "",
       false},
      {"redirect to http is refused",
       {{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:{plain}/moved"}}}},
       {{"status", 404}},
       "",
       "error sending request for url (",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both redirect rows point at /moved. Its version 0.4.0 occurs in no other route, so seeing it
    // offered proves that the redirect was followed and not that /second answered.
    json routes = {{"/moved", body_route(manifest("0.4.0"))}};
    if (!c.first.is_null()) routes["/first"] = c.first;
    if (!c.second.is_null()) routes["/second"] = c.second;
    server.set_routes(routes);
    // The server's log may still hold requests from earlier rows, so the row is judged by whether
    // the count grows, not by its absolute value.
    const std::size_t asked_before = server.requests_for("/second").size();
    CheckOptions o = options();
    // The time-out has to apply to each endpoint separately: in the "head only" row the first one
    // uses up its 300 ms, and the second must still have time to deliver 0.2.0.
    o.timeout_ms = 300;  // the stalling routes run into it
    auto result = check_for_update(
        settings_for({c.first.is_null() ? closed.url("/first") : server.url("/first"),
                      c.second.is_null() ? closed.url("/second") : server.url("/second")}),
        o);
    if (c.error[0] != '\0') {
      EXPECT_FALSE(result.ok());
      // EXPECT with continue lets the remaining rows run, where an ASSERT would leave the whole
      // test at the first bad row. It also keeps error() from being read on a success.
      if (result.ok()) continue;
      EXPECT_EQ(result.error().rfind(c.error, 0), 0u) << result.error();
    } else {
      EXPECT_TRUE(result.ok()) << result.error();
      if (!result.ok()) continue;
      // No update is a success with an empty optional, not an error, so the 204 row passes through
      // here.
      if (c.version[0] == '\0') {
        EXPECT_FALSE(result->has_value());
      } else {
        EXPECT_TRUE(result->has_value());
        if (!result->has_value()) continue;
        EXPECT_EQ((*result)->version, c.version);
      }
    }
    // With a closed port as second endpoint the server's log cannot show whether it was tried. For
    // those rows the expected error is the evidence.
    if (!c.second.is_null()) {
      EXPECT_EQ(server.requests_for("/second").size() > asked_before, c.second_asked);
    }
  }
}

// A manifest is under a kilobyte; a longer body fails the check at once,
// however the server frames it, and a slow one within the time-out.
TEST_F(CheckTest, ReadsAtMostOneMebibyteOfManifestWithinTheTimeOut) {
  // Two MiB of spaces after a valid manifest. JSON allows trailing white space, so without the
  // size limit this body would parse and offer 0.2.0.
  const json padded = {{"body", manifest("0.2.0").dump() + std::string(2u << 20, ' ')}};
  const json endless = {{"endless", true}, {"mode", "chunked"}};
  const json endless_closing = {{"endless", true}};
  // The body is small and valid, but the header announces 99999999999 bytes. The size error
  // expected below therefore has to come from the announced length, as the bytes sent stay far
  // under 1 MiB.
  const json claimed = {{"mode", "close"},
                        {"headers", {{"Content-Length", "99999999999"}}},
                        {"body", manifest("0.2.0").dump()}};
  for (const json& route : {padded, endless, endless_closing, claimed}) {
    // Cut to 80 characters because the dump of the padded route is itself over 2 MiB.
    SCOPED_TRACE(route.dump().substr(0, 80));
    // The second endpoint would succeed if it were asked, so a check that wrongly moved on would
    // show up as a success.
    server.set_routes({{"/first", route}, {"/second", body_route(manifest("0.2.0"))}});
    auto result = check({server.url("/first"), server.url("/second")});
    EXPECT_FALSE(result.ok());
    if (result.ok()) continue;
    // Compared in full, since here the complete url is known. All four framings must end in the
    // same message.
    EXPECT_EQ(result.error(), "error decoding response body for url (" + server.url("/first") +
                                  "): the response is larger than 1 MiB, more than any release "
                                  "manifest");
  }
  // Checked once after the loop, so it covers all four routes together.
  EXPECT_TRUE(server.requests_for("/second").empty());

  // A body that trickles in without end stays under the size limit: the
  // caller's time-out ends it, from the request's start, not per piece.
  server.set_routes({{"/first", {{"endless", true}, {"drip", 0.05}}}});
  CheckOptions o = options();
  // Half a second keeps the wait short, because this request can end only by running into the
  // limit.
  o.timeout_ms = 500;
  auto slow = check_for_update(settings_for({server.url("/first")}), o);
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().rfind("request or response body error for url (", 0), 0u) << slow.error();
  // The prefix above also fits other failures while reading the body, so the cause is checked
  // separately.
  EXPECT_NE(slow.error().find("timed out"), std::string::npos) << slow.error();
}

TEST_F(CheckTest, OffersOnlyNewerVersions) {
  struct Case {
    const char* manifest_version;
    const char* offered;  // "" for none
  };
  // The rows assume that the running version is 0.1.5, so they must move along when it does. An
  // equal or older version offers nothing. 0.1.6-beta.1 is a pre-release but still ranks above
  // 0.1.5, because the three numbers are compared first. Leading v's are dropped, while the build
  // suffix stays: vv0.1.7+b2 is offered as 0.1.7+b2.
  const Case cases[] = {{"0.1.5", ""},
                        {"0.1.4", ""},
                        {"0.1.6-beta.1", "0.1.6-beta.1"},
                        {"v0.1.6", "0.1.6"},
                        {"vv0.1.7+b2", "0.1.7+b2"}};
  for (const Case& c : cases) {
    server.set_routes({{"/latest.json", body_route(manifest(c.manifest_version))}});
    auto result = check({server.url("/latest.json")});
    // GoogleTest evaluates the streamed message only when the expectation fails, so error() is not
    // called on a successful result.
    EXPECT_TRUE(result.ok()) << c.manifest_version << ": " << result.error();
    if (!result.ok()) continue;
    // An empty optional is mapped to the table's "", so one comparison covers both whether an
    // update is offered and which one.
    EXPECT_EQ(result->has_value() ? (*result)->version : "", c.offered) << c.manifest_version;
  }
}

TEST_F(CheckTest, BuildsTheHandleFromTheManifest) {
  // The url and signature appear three times with different values, so the assertions can tell
  // which entry was taken. The unknown member zeta stands before url, out of alphabetical order,
  // to show that the raw manifest keeps foreign members and their order.
  const std::string raw =
      R"({"version":"v0.2.0","pub_date":"2024-06-01T09:30:00+08:00","zeta":1,)"
      R"("url":"https://example.com/top.exe","signature":"top","platforms":{)"
      R"("windows-x86_64":{"url":"https://example.com/plain.exe","signature":"plain"},)"
      R"("windows-x86_64-nsis":{"url":"https://example.com/nsis.exe","signature":"nsis"}}})";
  server.set_routes({{"/latest.json", {{"body", raw}}}});
  CheckOptions o = options();
  // The bundle type makes windows-x86_64-nsis the first key to look up, ahead of windows-x86_64
  // and of the top-level pair.
  o.platform = {"windows", BundleType::kNsis};
  o.headers = {{"X-Channel", "beta"}};
  auto result = check_for_update(settings_for({server.url("/latest.json")}), o);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->has_value());
  // The first star opens the Result, the second the optional. The reference points into result,
  // which must outlive it.
  const Update& u = **result;
  EXPECT_EQ(u.download_url, "https://example.com/nsis.exe");
  EXPECT_EQ(u.signature, "nsis");
  // The caller's headers travel with the update, not just with the manifest request.
  EXPECT_EQ(u.headers, (http::HeaderList{{"X-Channel", "beta"}}));

  const auto handle = handle_json(u, 7);
  // Comparing the dumped text also fixes the order of the members. The version has lost its v
  // while rawJson keeps v0.2.0, the date keeps its +08:00 offset, and the absent notes become a
  // null body. The expected rawJson goes through ordered_json because the plain json type would
  // sort the keys.
  EXPECT_EQ(handle.dump(), R"({"rid":7,"currentVersion":"0.1.5","version":"0.2.0",)"
                           R"("date":"2024-06-01T09:30:00+08:00","body":null,"rawJson":)" +
                               nlohmann::ordered_json::parse(raw).dump() + "}");
}

TEST_F(CheckTest, ChoosesThePlatformOrFailsWithTheTriedKeys) {
  // There is no nsis entry, so a Windows NSIS build has to fall back to the plain key. A null
  // pub_date and absent notes must both end up as empty optionals.
  const json plain_only = {{"version", "0.2.0"},
                           {"pub_date", nullptr},
                           {"platforms",
                            {{"windows-x86_64", {{"url", "https://e/plain"}, {"signature", "p"}}},
                             {"linux-x86_64", {{"url", "https://e/linux"}, {"signature", "l"}}}}}};
  server.set_routes({{"/latest.json", body_route(plain_only)}});
  CheckOptions windows = options();
  windows.platform = {"windows", BundleType::kNsis};
  auto plain = check_for_update(settings_for({server.url("/latest.json")}), windows);
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_TRUE(plain->has_value());
  EXPECT_EQ((*plain)->signature, "p");
  EXPECT_FALSE((*plain)->date.has_value());
  EXPECT_FALSE((*plain)->body.has_value());

  CheckOptions linux_target = options();
  // An explicit target is looked up as the key itself, in place of the keys derived from the
  // platform. That is why the darwin error below names a single key and lists no fallbacks.
  linux_target.target = "linux-x86_64";
  auto linux_update = check_for_update(settings_for({server.url("/latest.json")}), linux_target);
  ASSERT_TRUE(linux_update.ok()) << linux_update.error();
  EXPECT_EQ((*linux_update)->signature, "l");

  CheckOptions darwin = options();
  darwin.target = "darwin-aarch64";
  auto missing = check_for_update(settings_for({server.url("/latest.json")}), darwin);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "the platform `darwin-aarch64` was not found in the response `platforms` object");

  // Adds a usable top-level url and signature to show that they do not count once a platforms
  // object is present: the Windows check must still fail, naming both keys in the order tried.
  json linux_only = plain_only;
  linux_only["platforms"].erase("windows-x86_64");
  linux_only["url"] = "https://e/top";
  linux_only["signature"] = "t";
  server.set_routes({{"/latest.json", body_route(linux_only)}});
  auto none = check_for_update(settings_for({server.url("/latest.json")}), windows);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
            "found in the response `platforms` object");

  // A Debian build asks for its package first, then the plain Linux entry.
  CheckOptions deb = options();
  deb.platform = {"linux", BundleType::kDeb};
  // The server still serves linux_only, so the signature l shows that the plain Linux entry was
  // used and not the top-level t.
  auto linux_plain = check_for_update(settings_for({server.url("/latest.json")}), deb);
  ASSERT_TRUE(linux_plain.ok()) << linux_plain.error();
  EXPECT_EQ((*linux_plain)->signature, "l");
  json with_deb = plain_only;
  with_deb["platforms"]["linux-x86_64-deb"] = {{"url", "https://e/keyloom.deb"},
                                               {"signature", "d"}};
  server.set_routes({{"/latest.json", body_route(with_deb)}});
  auto deb_update = check_for_update(settings_for({server.url("/latest.json")}), deb);
  ASSERT_TRUE(deb_update.ok()) << deb_update.error();
  EXPECT_EQ((*deb_update)->download_url, "https://e/keyloom.deb");
  // With both Linux keys gone, the remaining Windows entry must not be handed to a Linux build.
  json windows_only = plain_only;
  windows_only["platforms"].erase("linux-x86_64");
  server.set_routes({{"/latest.json", body_route(windows_only)}});
  auto no_linux = check_for_update(settings_for({server.url("/latest.json")}), deb);
  ASSERT_FALSE(no_linux.ok());
  EXPECT_EQ(no_linux.error(),
            "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were "
            "found in the response `platforms` object");
}

TEST_F(CheckTest, SendsTheFacilityHeadersAndTheCallersOwn) {
  server.set_routes({{"/latest.json", {{"status", 204}}}});
  CheckOptions o = options();
  o.headers = {{"X-Token", "abc"}, {"X-Empty", ""}};
  ASSERT_TRUE(check_for_update(settings_for({server.url("/latest.json")}), o).ok());
  // Written in lower case on purpose: header names ignore case, so this has to replace the default
  // Accept and not be added beside it.
  o.headers = {{"accept", "text/plain"}};
  ASSERT_TRUE(check_for_update(settings_for({server.url("/latest.json")}), o).ok());

  const auto requests = server.requests_for("/latest.json");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(http::testing::header_of(requests[0], "Accept"), "application/json");
  EXPECT_EQ(http::testing::header_of(requests[0], "User-Agent"),
            "keyloom-updater/" + std::string(build::kVersion));
  EXPECT_EQ(http::testing::header_of(requests[0], "X-Token"), "abc");
  // Looks for the name itself, since the value is empty: the header must be sent even so.
  EXPECT_NE(requests[0].dump().find("\"X-Empty\""), std::string::npos);
  EXPECT_EQ(http::testing::header_of(requests[1], "Accept"), "text/plain");
  // The default value may not appear anywhere in the second request, which rules out a duplicate
  // Accept header.
  EXPECT_EQ(requests[1].dump().find("application/json"), std::string::npos);
}

TEST_F(CheckTest, FillsPlaceholdersIntoTheEndpoint) {
  const std::string port = std::to_string(server.port("good"));
  // The first placeholder is percent-encoded, %7B%7B standing for two opening braces, and the
  // others are written plainly. Both spellings must be filled in: the Windows row turns the
  // endpoint into /u/windows/x86_64/nsis/0.1.5.
  const std::string endpoint = "https://localhost:" + port +
                               "/u/%7B%7Btarget%7D%7D/{{arch}}/{{bundle_type}}/{{current_version}}";
  struct Case {
    ProgramPlatform platform;
    const char* path;
  };
  for (const Case& c : {Case{{"windows", BundleType::kNsis}, "/u/windows/x86_64/nsis/0.1.5"},
                        Case{{"linux", BundleType::kDeb}, "/u/linux/x86_64/deb/0.1.5"}}) {
    // Only the filled-in path has a route, so a placeholder left as it is would miss it and fail
    // the check.
    server.set_routes({{c.path, {{"status", 204}}}});
    CheckOptions o = options();
    o.platform = c.platform;
    auto result = check_for_update(settings_for({endpoint}), o);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(server.requests_for(c.path).size(), 1u) << c.path;
  }
}

TEST_F(CheckTest, RefusesServersThatDoNotProveTheirName) {
  server.set_routes({{"/latest.json", body_route(manifest("0.2.0"))}});
  for (const char* listener : {"untrusted", "wrongname"}) {
    // Asked alone first, so that the refusal itself is seen and not covered up by a later endpoint
    // that works.
    auto alone = check({server.url("/latest.json", listener)});
    EXPECT_FALSE(alone.ok()) << listener;
    if (alone.ok()) continue;
    EXPECT_EQ(alone.error().rfind("error sending request for url (", 0), 0u) << alone.error();
    // A refused certificate is a failed connection: the next endpoint is asked.
    auto then_good = check({server.url("/latest.json", listener), server.url("/latest.json")});
    EXPECT_TRUE(then_good.ok()) << then_good.error();
    if (!then_good.ok()) continue;
    EXPECT_TRUE(then_good->has_value());
  }
  // Only the trusted listener ever saw a request.
  for (const auto& r : server.requests()) EXPECT_EQ(r["listener"], "good");
}

TEST_F(CheckTest, TheSystemStoreAloneDoesNotKnowTheTestCa) {
  if (test_support::wine_version()) {
    GTEST_SKIP() << "Schannel under Wine accepts any certificate when the system store is used: "
                    "this check needs a real system store";
  }
  server.set_routes({{"/latest.json", body_route(manifest("0.2.0"))}});
  CheckOptions system_store = options();
  // Without the file only the system's store can vouch for the server.
  system_store.ca_file.reset();
  auto unknown = check_for_update(settings_for({server.url("/latest.json")}), system_store);
  EXPECT_FALSE(unknown.ok());
  // The certificate is judged during the TLS handshake, before any HTTP request is sent, so the
  // log must stay empty.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CheckTest, FailsAtOnceForAnUnusableEndpointOrProxy) {
  server.set_routes({{"/latest.json", body_route(manifest("0.2.0"))}});
  // Port 99999 is above the highest possible port, 65535. Unlike a closed port, an endpoint that
  // cannot be a url ends the check, although the second one would answer.
  auto bad_url = check({"https://127.0.0.1:99999/latest.json", server.url("/latest.json")});
  ASSERT_FALSE(bad_url.ok());
  EXPECT_TRUE(server.requests().empty());

  // Three ways to be unusable: no url at all, a scheme that is not supported, and a url without a
  // host.
  for (const char* proxy : {"not a proxy", "ftp://127.0.0.1:21", "http://"}) {
    CheckOptions o = options();
    o.proxy = proxy;
    auto result = check_for_update(settings_for({server.url("/latest.json")}), o);
    EXPECT_FALSE(result.ok()) << proxy;
    if (result.ok()) continue;
    EXPECT_EQ(result.error().rfind("builder error", 0), 0u) << result.error();
  }
  CheckOptions injected = options();
  // The line break inside the value would start a second header on the wire, so the request has to
  // be refused before it is sent.
  injected.headers = {{"X-A", "1\r\nX-Injected: yes"}};
  auto refused = check_for_update(settings_for({server.url("/latest.json")}), injected);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("builder error", 0), 0u) << refused.error();
  // Covers the proxy rows as well: none of them may fall back to a direct connection.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace keyloom::updater
