// The download against a real HTTPS server on the loopback interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http_fixture.h"
#include "updater/download.h"

namespace keyloom::updater {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::TestServer;

class DownloadTest : public ::testing::Test {
 protected:
  Update update_for(const std::string& path) const {
    Update u;
    u.version = "0.2.0";
    u.download_url = server.url(path);
    u.ca_file = server.ca_file();
    u.settings = builtin_update_settings();
    return u;
  }
  Result<std::string> download(const Update& u, const DownloadOptions& o = {}) {
    events.clear();
    return download_update(u, o, [this](const ordered_json& e) { events.push_back(e); });
  }
  // Checks the event sequence and answers the sum of the chunk lengths.
  std::uint64_t check_events(const ordered_json& expected_length) const {
    EXPECT_GE(events.size(), 3u);
    if (events.size() < 3) return 0;
    EXPECT_EQ(events.front().dump(),
              ordered_json({{"event", "Started"}, {"data", {{"contentLength", expected_length}}}})
                  .dump());
    EXPECT_EQ(events.back().dump(), R"({"event":"Finished"})");
    std::uint64_t total = 0;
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
  EXPECT_EQ(check_events(nullptr), 8u);
}

TEST_F(DownloadTest, ReportsStartedProgressAndFinished) {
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
  EXPECT_EQ(check_events(nullptr), 9u);

  auto empty = download(update_for("/empty.exe"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->empty());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dump(), R"({"event":"Finished"})");
}

TEST_F(DownloadTest, FailsOnStatusesOutsideTwoHundredsWithoutEvents) {
  struct Case {
    int status;
    const char* error;
  };
  const Case cases[] = {
      {404, "`Download request failed with status: 404 Not Found`"},
      {418, "`Download request failed with status: 418 I'm a teapot`"},
      {500, "`Download request failed with status: 500 Internal Server Error`"},
      {599, "`Download request failed with status: 599 <unknown status code>`"},
      {304, "`Download request failed with status: 304 Not Modified`"},
  };
  for (const Case& c : cases) {
    server.set_routes({{"/f.exe", {{"status", c.status}, {"body", "nope"}}}});
    auto result = download(update_for("/f.exe"));
    ASSERT_FALSE(result.ok()) << c.status;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(events.empty()) << c.status;
  }
}

TEST_F(DownloadTest, SendsTheUpdatesHeadersThenTheCallsOwn) {
  server.set_routes({{"/f.exe", {{"body", "MZ"}}}});
  Update u = update_for("/f.exe");
  u.headers = {{"X-From-Check", "1"}};
  ASSERT_TRUE(download(u, DownloadOptions{{{"X-From-Download", "2"}}, std::nullopt}).ok());
  ASSERT_TRUE(download(u, DownloadOptions{{{"ACCEPT", "application/x-msdownload"}}, 5000}).ok());
  const auto requests = server.requests_for("/f.exe");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(testing::header_of(requests[0], "X-From-Check"), "1");
  EXPECT_EQ(testing::header_of(requests[0], "X-From-Download"), "2");
  EXPECT_EQ(testing::header_of(requests[0], "Accept"), "application/octet-stream");
  EXPECT_EQ(testing::header_of(requests[0], "User-Agent"), "keyloom-updater/0.1.5");
  EXPECT_EQ(testing::header_of(requests[1], "Accept"), "application/x-msdownload");
}

TEST_F(DownloadTest, ReadFailuresEndWithoutFinished) {
  server.set_routes({{"/stall.exe", {{"chunks", {"MZ-first", "second"}}, {"hang", "mid_body"}}},
                     {"/head.exe", {{"body", "MZ"}, {"hang", "before_head"}}}});
  auto stalled = download(update_for("/stall.exe"), DownloadOptions{{}, 300});
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().rfind("request or response body error for url (", 0), 0u)
      << stalled.error();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.front()["data"]["contentLength"], 14);
  EXPECT_NE(events.back()["event"], "Finished");

  auto silent = download(update_for("/head.exe"), DownloadOptions{{}, 300});
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().rfind("error sending request for url (", 0), 0u) << silent.error();
  EXPECT_TRUE(events.empty());
}

TEST_F(DownloadTest, RefusesPlainHttpAndUntrustedServers) {
  server.set_routes({{"/f.exe", {{"body", "MZ"}}},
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
  for (const Update& u : {plain, untrusted, update_for("/hop.exe")}) {
    auto result = download(u);
    ASSERT_FALSE(result.ok()) << u.download_url;
    EXPECT_EQ(result.error().rfind("error sending request for url (", 0), 0u) << result.error();
    EXPECT_TRUE(events.empty());
  }
  auto followed = download(update_for("/ok.exe"));
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(*followed, "MZ");
  EXPECT_EQ(check_events(2), 2u);
  for (const auto& r : server.requests()) EXPECT_EQ(r["listener"], "good");
}

}  // namespace
}  // namespace keyloom::updater
