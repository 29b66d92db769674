// The download against a real HTTPS server on the loopback interface.
#include "updater/download.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "http_fixture.h"
#include "test_support.h"

namespace keyloom::updater {
namespace {

using http::testing::TestServer;
using nlohmann::json;
using nlohmann::ordered_json;

// Each test gets a fresh server and event list. A test sets routes, builds an Update for one of
// them, runs the download and checks both the result and the events, which belong to the latest
// download only.
class DownloadTest : public ::testing::Test {
 protected:
  // Points at the test server and names its CA file, so that its certificate can be verified. No
  // signature is set: a test of download_verified_update must add one, with the matching public
  // key.
  Update update_for(const std::string& path) const {
    Update u;
    u.version = "0.2.0";
    u.download_url = server.url(path);
    u.ca_file = server.ca_file();
    u.settings = builtin_update_settings();
    return u;
  }
  // Clears the events first, so a second download in the same test is not judged by the first
  // one's events.
  Result<std::string> download(const Update& u, const DownloadOptions& o = {}) {
    events.clear();
    return download_unverified_bytes(u, o, [this](const ordered_json& e) { events.push_back(e); });
  }
  // Checks the event sequence and answers the sum of the chunk lengths.
  std::uint64_t check_events(const ordered_json& expected_length) const {
    // The least a non-empty body gives is Started, one Progress and Finished. ASSERT cannot be
    // used in a function that returns a value, so the early return guards the indexing below; its
    // 0 also fails the caller's comparison of the sum.
    EXPECT_GE(events.size(), 3u);
    if (events.size() < 3) return 0;
    // Compares the serialized text, so the order of the keys counts as well. A null
    // expected_length stands for a length the server did not announce.
    EXPECT_EQ(events.front().dump(),
              ordered_json({{"event", "Started"}, {"data", {{"contentLength", expected_length}}}})
                  .dump());
    EXPECT_EQ(events.back().dump(), R"({"event":"Finished"})");
    std::uint64_t total = 0;
    // The bounds leave out the first and last event, which are checked above.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      const auto n = events[i]["data"]["chunkLength"].get<std::uint64_t>();
      EXPECT_GT(n, 0u);
      total += n;
    }
    return total;
  }

  TestServer server;
  std::vector<ordered_json> events;
};

TEST_F(DownloadTest, ABodyEndedByTheConnectionsCloseIsWhole) {
  if (test_support::wine_version()) {
    GTEST_SKIP() << "Schannel fails a body ended by the connection's close when the test server "
                    "sends no TLS close_notify";
  }
  server.set_routes({{"/closed.exe", {{"mode", "close"}, {"body", "MZ-close"}}}});
  auto closed = download(update_for("/closed.exe"));
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_EQ(*closed, "MZ-close");
  // No length is announced, so Started carries null; "MZ-close" is 8 bytes.
  EXPECT_EQ(check_events(nullptr), 8u);
}

TEST_F(DownloadTest, ReportsStartedProgressAndFinished) {
  // Three kinds of body: one with a known size, one in chunks with no total announced, and an
  // empty one.
  server.set_routes({{"/big.exe", {{"size", 300000}}},
                     {"/chunked.exe", {{"mode", "chunked"}, {"chunks", {"MZ", "abc", "defg"}}}},
                     {"/empty.exe", {{"body", ""}}}});

  auto big = download(update_for("/big.exe"));
  ASSERT_TRUE(big.ok()) << big.error();
  ASSERT_EQ(big->size(), 300000u);
  EXPECT_EQ(static_cast<unsigned char>((*big)[257]), 1u);  // the server's byte pattern
  EXPECT_EQ(check_events(300000), 300000u);

  auto chunked = download(update_for("/chunked.exe"));
  ASSERT_TRUE(chunked.ok()) << chunked.error();
  EXPECT_EQ(*chunked, "MZabcdefg");
  // The chunks hold 2 + 3 + 4 = 9 bytes, a total that only the Progress events reveal.
  EXPECT_EQ(check_events(nullptr), 9u);

  auto empty = download(update_for("/empty.exe"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->empty());
  // An empty body gives Finished alone, without Started. check_events wants at least three events,
  // so it does not fit here.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dump(), R"({"event":"Finished"})");
}

TEST_F(DownloadTest, FailsOnStatusesOutsideTwoHundredsWithoutEvents) {
  struct Case {
    int status;
    const char* error;
  };
  // The wording differs by class: the 5xx cases say the server failed, the others, 304 included,
  // that it gave no package. The bracketed part repeats the status with its reason phrase, and
  // 599, which has no standard one, gets a placeholder.
  const Case cases[] = {
      {404,
       "更新服务器没有给出更新包（HTTP 404）：请稍后再检查更新"
       "（`Download request failed with status: 404 Not Found`）"},
      {418,
       "更新服务器没有给出更新包（HTTP 418）：请稍后再检查更新"
       "（`Download request failed with status: 418 I'm a teapot`）"},
      {500,
       "更新服务器出错（HTTP 500）：请稍后再试"
       "（`Download request failed with status: 500 Internal Server Error`）"},
      {599,
       "更新服务器出错（HTTP 599）：请稍后再试"
       "（`Download request failed with status: 599 <unknown status code>`）"},
      {304,
       "更新服务器没有给出更新包（HTTP 304）：请稍后再检查更新"
       "（`Download request failed with status: 304 Not Modified`）"},
  };
  for (const Case& c : cases) {
    server.set_routes({{"/f.exe", {{"status", c.status}, {"body", "nope"}}}});
    auto result = download(update_for("/f.exe"));
    EXPECT_FALSE(result.ok()) << c.status;
    // Goes on to the next status after a failure, and avoids asking a successful result for its
    // error.
    if (result.ok()) continue;
    EXPECT_EQ(result.error(), c.error);
    // The server does send a body, "nope", but a refused status must not report it as progress.
    EXPECT_TRUE(events.empty()) << c.status;
  }
}

// A Content-Length that is no decimal number leaves the length unknown;
// the body then ends with the connection.
TEST_F(DownloadTest, ReadsOnWhenTheLengthIsNoNumber) {
  if (test_support::wine_version()) {
    GTEST_SKIP() << "Schannel fails a body ended by the connection's close when the test server "
                    "sends no TLS close_notify";
  }
  // None of these may be read as a number in part: taking "12 bytes" as 12 would cut the body to
  // "MZ-first-sec".
  for (const char* length : {"abc", "-1", "12 bytes", ""}) {
    SCOPED_TRACE(length);
    server.set_routes({{"/f.exe",
                        {{"mode", "close"},
                         {"headers", {{"Content-Length", length}}},
                         {"chunks", {"MZ-first", "-second"}}}}});
    auto result = download(update_for("/f.exe"));
    EXPECT_TRUE(result.ok()) << result.error();
    if (!result.ok()) continue;
    EXPECT_EQ(*result, "MZ-first-second");
    // "MZ-first" and "-second" are 8 + 7 = 15 bytes, so both pieces must arrive.
    EXPECT_EQ(check_events(nullptr), 15u);
  }
  // A number still delimits the body, and a body cut short is a failure.
  server.set_routes(
      {{"/short.exe",
        {{"mode", "close"}, {"headers", {{"Content-Length", "+20"}}}, {"body", "MZ-only-ten"}}},
       {"/exact.exe",
        {{"mode", "close"}, {"headers", {{"Content-Length", "+4"}}}, {"body", "MZ-4"}}}});
  // A leading plus sign still makes a number: "+4" is announced as 4 and matches the four bytes of
  // "MZ-4".
  auto exact = download(update_for("/exact.exe"));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(*exact, "MZ-4");
  EXPECT_EQ(check_events(4), 4u);
  // Only 11 of the 20 announced bytes come before the connection closes, which must not pass for a
  // whole body.
  auto cut = download(update_for("/short.exe"));
  ASSERT_FALSE(cut.ok());
  EXPECT_NE(cut.error().find("（request or response body error for url ("), std::string::npos)
      << cut.error();
  EXPECT_NE(events.back()["event"], "Finished");
}

TEST_F(DownloadTest, SendsTheUpdatesHeadersThenTheCallsOwn) {
  server.set_routes({{"/f.exe", {{"body", "MZ"}}}});
  Update u = update_for("/f.exe");
  // These headers belong to the update and go out with each download of it; those in
  // DownloadOptions belong to one call.
  u.headers = {{"X-From-Check", "1"}};
  ASSERT_TRUE(download(u, DownloadOptions{{{"X-From-Download", "2"}}, std::nullopt}).ok());
  // Written in capitals to show that a call's own header replaces the default Accept whatever its
  // case.
  ASSERT_TRUE(download(u, DownloadOptions{{{"ACCEPT", "application/x-msdownload"}}, 5000}).ok());
  const auto requests = server.requests_for("/f.exe");
  ASSERT_EQ(requests.size(), 2u);
  // The first request carries the headers of both sources beside the default Accept and
  // User-Agent, none of which displaces another.
  EXPECT_EQ(http::testing::header_of(requests[0], "X-From-Check"), "1");
  EXPECT_EQ(http::testing::header_of(requests[0], "X-From-Download"), "2");
  EXPECT_EQ(http::testing::header_of(requests[0], "Accept"), "application/octet-stream");
  EXPECT_EQ(http::testing::header_of(requests[0], "User-Agent"),
            "keyloom-updater/" + std::string(build::kVersion));
  EXPECT_EQ(http::testing::header_of(requests[1], "Accept"), "application/x-msdownload");
}

TEST_F(DownloadTest, ReadFailuresEndWithoutFinished) {
  // The two routes hang at different points: one after part of the body, the other before any
  // response head. The error text and the events must tell them apart.
  server.set_routes({{"/stall.exe", {{"chunks", {"MZ-first", "second"}}, {"hang", "mid_body"}}},
                     {"/head.exe", {{"body", "MZ"}, {"hang", "before_head"}}}});
  auto stalled = download(update_for("/stall.exe"), DownloadOptions{{}, 300});
  ASSERT_FALSE(stalled.ok());
  EXPECT_NE(stalled.error().find("（request or response body error for url ("), std::string::npos)
      << stalled.error();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event"], "Started");
  // The announced length covers both pieces, 8 + 6 = 14 bytes, though the body never completes.
  EXPECT_EQ(events.front()["data"]["contentLength"], 14);
  EXPECT_NE(events.back()["event"], "Finished");

  auto silent = download(update_for("/head.exe"), DownloadOptions{{}, 300});
  ASSERT_FALSE(silent.ok());
  EXPECT_NE(silent.error().find("（error sending request for url ("), std::string::npos)
      << silent.error();
  // rfind from position 0 tests the start of the text: the message must open with the sentence
  // about the time limit, not merely contain it.
  EXPECT_EQ(silent.error().rfind("服务器在时限内没有回答：", 0), 0u) << silent.error();
  // Empty because no response head arrived; the first download's events were cleared when this one
  // began.
  EXPECT_TRUE(events.empty());
}

TEST_F(DownloadTest, RefusesBodiesAndAnnouncedLengthsBeyondTheCeiling) {
  server.set_routes(
      {{"/endless.exe", {{"endless", true}}},
       {"/claims.exe",
        {{"mode", "close"}, {"headers", {{"Content-Length", "99999999999"}}}, {"body", "MZ"}}}});
  DownloadOptions small;
  // 1 << 20 is 1048576 bytes, the "1 MiB" of the message below. The body has no end, so only this
  // ceiling can stop it.
  small.max_bytes = 1u << 20;
  auto endless = download(update_for("/endless.exe"), small);
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), "request or response body error for url (" +
                                 server.url("/endless.exe") +
                                 "): the download is larger than 1 MiB, more than any update");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_NE(events.back()["event"], "Finished");
  // Adds up Progress by hand, since check_events requires a Finished event that must not be there.
  // Bytes beyond the ceiling must not be reported either.
  std::uint64_t received = 0;
  for (const auto& e : events) {
    if (e["event"] == "Progress") received += e["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_LE(received, small.max_bytes);

  // An announced length beyond the ceiling is refused before the body.
  auto claims = download(update_for("/claims.exe"));
  ASSERT_FALSE(claims.ok());
  // Checked twice: through the function and constant the product uses, then against the literal
  // text, so that a changed limit or wording shows up here. This download keeps the default
  // options, whose ceiling is 512 MiB; the announced length is about 95367 MiB.
  EXPECT_EQ(claims.error(), download_too_large_text(server.url("/claims.exe"), kMaxDownloadBytes));
  EXPECT_EQ(claims.error(), "request or response body error for url (" + server.url("/claims.exe") +
                                "): the download is larger than 512 MiB, more than any update");
  EXPECT_TRUE(events.empty());
}

// No total time limit, but a server that stops sending fails the download.
TEST_F(DownloadTest, FailsWhenNothingArrivesForTheStallLimit) {
  server.set_routes({{"/stall.exe", {{"chunks", {"MZ-first", "second"}}, {"hang", "mid_body"}}},
                     {"/head.exe", {{"body", "MZ"}, {"hang", "before_head"}}}});
  DownloadOptions o;
  // One second keeps the test short. No total time limit is given, so the stall rule has to end
  // both downloads.
  o.stall_limit_s = 1;
  auto stalled = download(update_for("/stall.exe"), o);
  ASSERT_FALSE(stalled.ok());
  EXPECT_NE(stalled.error().find("（request or response body error for url ("), std::string::npos)
      << stalled.error();
  // These words show that the speed rule ended the download, not a closed connection.
  EXPECT_NE(stalled.error().find("too slow"), std::string::npos) << stalled.error();
  EXPECT_NE(events.back()["event"], "Finished");

  // The rule covers the wait for the response head too. Nothing has arrived by then, so the error
  // speaks of the request and there are no events.
  auto silent = download(update_for("/head.exe"), o);
  ASSERT_FALSE(silent.ok());
  EXPECT_NE(silent.error().find("（error sending request for url ("), std::string::npos)
      << silent.error();
  EXPECT_TRUE(events.empty());
}

// A body that trickles in, never quite stalling, is ended by the speed rule.
TEST_F(DownloadTest, FailsWhenTheBodyTricklesBelowTheSpeedLimit) {
  // A piece every 0.2 s means the line is never silent for the two seconds of the limit; a rule
  // that looked only for silence would let this run on.
  server.set_routes({{"/trickle.exe", {{"endless", true}, {"drip", "0.2"}}}});
  DownloadOptions o;
  o.stall_limit_s = 2;
  o.low_speed_bytes = 64u << 20;  // far more than a piece every 0.2 s
  auto trickled = download(update_for("/trickle.exe"), o);
  ASSERT_FALSE(trickled.ok());
  EXPECT_NE(trickled.error().find("too slow"), std::string::npos) << trickled.error();
  EXPECT_NE(events.back()["event"], "Finished");
}

// The signature is checked over the pieces as they arrive (both signature
// kinds, made by the real minisign), after "Finished" has been sent.
TEST_F(DownloadTest, VerifiesTheSignatureOverTheArrivingPieces) {
  if (test_support::wine_version()) {
    GTEST_SKIP() << "Schannel fails a body ended by the connection's close when the test server "
                    "sends no TLS close_notify";
  }
  testing::TempDir keys;
  // -W makes a key without a password, as the program runs with no input to type one. The file
  // names are relative to the keys folder, in which it runs.
  ASSERT_EQ(testing::run_program({KEYLOOM_MINISIGN, "-G", "-W", "-p", "k.pub", "-s", "k.key"},
                                 keys.path()),
            0);
  std::string content = "MZ";
  while (content.size() < 300000) content += "installer bytes " + std::to_string(content.size());
  testing::write_file(keys.path() / "update.exe", content);
  // One flipped bit at offset 150000, inside the second piece, leaves the length unchanged, so the
  // signature check has to find it.
  std::string tampered = content;
  tampered[150000] = static_cast<char>(tampered[150000] ^ 1);
  // The first two pieces are 100000 bytes each and the third takes the rest, as the content may
  // run slightly past 300000.
  const auto pieces = [](const std::string& text) {
    return json::array({text.substr(0, 100000), text.substr(100000, 100000), text.substr(200000)});
  };
  server.set_routes({{"/good.exe", {{"chunks", pieces(content)}}},
                     {"/tampered.exe", {{"chunks", pieces(tampered)}}}});
  // Signs the same file once per kind; -l asks minisign for the legacy format, which signs the
  // content itself instead of its hash.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    std::vector<std::string> sign = {KEYLOOM_MINISIGN, "-S", "-s",           "k.key", "-m",
                                     "update.exe",     "-t", "version:0.2.0"};
    if (legacy) sign.push_back("-l");
    ASSERT_EQ(testing::run_program(sign, keys.path()), 0);
    Update u = update_for("/good.exe");
    // Both the signature and the public key are the whole minisign file in base64, comment lines
    // included.
    u.signature = testing::base64_encode(testing::read_file(keys.path() / "update.exe.minisig"));
    u.settings.pubkey = testing::base64_encode(testing::read_file(keys.path() / "k.pub"));
    events.clear();
    auto good =
        download_verified_update(u, {}, [this](const ordered_json& e) { events.push_back(e); });
    EXPECT_TRUE(good.ok()) << good.error();
    // Moves on to the other signature kind instead of ending the test.
    if (!good.ok()) continue;
    EXPECT_EQ(*good, content);
    EXPECT_EQ(check_events(static_cast<std::uint64_t>(content.size())), content.size());

    // The signature and key stay the same; only the served content differs.
    u.download_url = server.url("/tampered.exe");
    events.clear();
    auto bad =
        download_verified_update(u, {}, [this](const ordered_json& e) { events.push_back(e); });
    EXPECT_FALSE(bad.ok());
    if (bad.ok()) continue;
    EXPECT_EQ(bad.error(),
              "更新包的签名校验没有通过，没有安装：它可能没下载完整或被改过，请稍后重试"
              "（The signature verification failed）");
    // Finished means that the bytes have all arrived, not that they were accepted: the caller must
    // wait for the result.
    EXPECT_EQ(events.back().dump(), R"({"event":"Finished"})");
  }
}

TEST_F(DownloadTest, RefusesPlainHttpAndUntrustedServers) {
  server.set_routes(
      {{"/f.exe", {{"body", "MZ"}}},
       {"/hop.exe",
        {{"status", 301}, {"headers", {{"Location", "http://127.0.0.1:{plain}/f.exe"}}}}},
       {"/ok.exe",
        {{"status", 307},
         {"body", "the redirect's own body is not part of the download"},
         {"headers", {{"Location", "https://localhost:{good}/f.exe"}}}}}});
  Update plain = update_for("/f.exe");
  plain.download_url = server.url("/f.exe", "plain");
  Update untrusted = update_for("/f.exe");
  untrusted.download_url = server.url("/f.exe", "untrusted");
  // Three ways to be refused: plain HTTP from the start, a server whose certificate is not
  // trusted, and an HTTPS address that redirects to plain HTTP.
  for (const Update& u : {plain, untrusted, update_for("/hop.exe")}) {
    auto result = download(u);
    EXPECT_FALSE(result.ok()) << u.download_url;
    if (result.ok()) continue;
    EXPECT_NE(result.error().find("（error sending request for url ("), std::string::npos)
        << result.error();
    // The refusal comes before any part of a body, the redirect's target included.
    EXPECT_TRUE(events.empty());
  }
  auto followed = download(update_for("/ok.exe"));
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(*followed, "MZ");
  // A redirect to HTTPS is followed, and only the target's 2 bytes count, not the text sent with
  // the 307.
  EXPECT_EQ(check_events(2), 2u);
  // Looks at the requests of the whole test: none may have reached the plain or the untrusted
  // listener, even though their downloads were tried.
  for (const auto& r : server.requests()) EXPECT_EQ(r["listener"], "good");
}

}  // namespace
}  // namespace keyloom::updater
