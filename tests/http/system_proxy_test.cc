// Requests whose user named no proxy go through the one the system's setting
// names, read at each request: switched off, it is no longer used.
#include <gtest/gtest.h>

#include <string>

#include "http/http_client.h"
#include "http_fixture.h"
#include "system_proxy_setting.h"

namespace keyloom::http {
namespace {

using testing::SystemProxySetting;
using testing::TestServer;

std::size_t tunnels(const TestServer& server) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.at("listener") == "proxy";
  return n;
}

HttpStatus fetch(const HttpClient& client, const std::string& url) {
  return client.get(
      url, {}, [](const ResponseHead& head) { return head.status == 200; },
      [](std::string_view) { return true; });
}

TEST(SystemProxy, UsedWhileTheSettingNamesItAndNotOnceSwitchedOff) {
  TestServer server;
  server.set_routes({{"/ok", {{"body", "fine"}}}});
  SystemProxySetting setting;
  HttpClientOptions options;
  options.ca_file = server.ca_file();
  Result<HttpClient> client = HttpClient::create(options);
  ASSERT_TRUE(client) << client.error();

  setting.set(server.port("proxy"));
  HttpStatus got = fetch(*client, server.url("/ok"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(tunnels(server), 1u) << "the request did not go through the system's proxy";

  setting.set(std::nullopt);
  got = fetch(*client, server.url("/ok"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(tunnels(server), 1u) << "the proxy switched off was still used";
  EXPECT_EQ(server.requests_for("/ok").size(), 2u);

  // A proxy the setting names that is not there: the failure says so, and names it.
  const testing::ClosedPort closed;
  setting.set(closed.port());
  got = fetch(*client, server.url("/ok"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.failure().cause, HttpError::Cause::kProxy) << got.error();
  EXPECT_EQ(got.failure().proxy.source, ProxyUsed::Source::kSystem);
  EXPECT_EQ(got.failure().proxy.url, "http://127.0.0.1:" + std::to_string(closed.port()));

  // The caller's own proxy, or the variables', still decides over the setting.
  options.proxy = "http://127.0.0.1:" + std::to_string(server.port("proxy"));
  Result<HttpClient> given = HttpClient::create(options);
  ASSERT_TRUE(given) << given.error();
  got = fetch(*given, server.url("/ok"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(tunnels(server), 2u);
  test_support::ScopedEnv variables;
  variables.set("HTTPS_PROXY", *options.proxy);
  got = fetch(*client, server.url("/ok"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(tunnels(server), 3u);
}

}  // namespace
}  // namespace keyloom::http
