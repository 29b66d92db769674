// The relay's key check: what answers mean, and the requests against a real
// HTTPS server on the loopback interface that checks the headers as a relay
// checks its keys.
#include "relay/key_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_fixture.h"

namespace keyloom::relay {
namespace {

using http::testing::ClosedPort;
using http::testing::header_of;
using http::testing::TestServer;
using nlohmann::json;
using Kind = RelayVerdict::Kind;

const std::string kKey = "sk-relay-check-secret-0123";

// The two default models are what the expected missing_models refer to wherever a test passes no
// list of its own.
RelayProbe probe(RelayProtocol protocol, std::vector<std::string> models = {"m-1", "m-2"}) {
  return RelayProbe{protocol, kKey, std::move(models)};
}

TEST(RelayAnswer, IsClassifiedByStatusAndShape) {
  struct Case {
    const char* name;
    RelayProtocol protocol;
    long status;
    std::string body;
    Kind kind;
    std::vector<std::string> missing;
    std::string detail;
  };
  // Lists m-1 but not m-2, so a default probe reports m-2 missing. The unconfigured "other" must
  // not show up in the verdict.
  const json openai_list = {{"object", "list"}, {"data", {{{"id", "m-1"}}, {{"id", "other"}}}}};
  const json gemini_list = {{"models", {{{"name", "models/m-1"}}, {{"name", "models/m-2"}}}}};
  // 401 and 403 mean a refused key and quote nothing, even when there is a body. Other failures
  // quote the body with each run of white space made one space and the end trimmed. In the row of
  // odd entries, 1 is no object, the id 2 is no string and the third has no id, so only m-2 counts
  // and m-1 is missing.
  const Case cases[] = {
      {"401", RelayProtocol::kOpenAi, 401, R"({"error":"bad"})", Kind::kRefused, {}, ""},
      {"403", RelayProtocol::kAnthropic, 403, "", Kind::kRefused, {}, ""},
      {"500 quotes the body on one line",
       RelayProtocol::kOpenAi,
       500,
       "internal\n\t  error ",
       Kind::kBadStatus,
       {},
       "internal error"},
      {"404 without a body", RelayProtocol::kGemini, 404, "", Kind::kBadStatus, {}, ""},
      {"200 but HTML",
       RelayProtocol::kOpenAi,
       200,
       "<html>busy</html>",
       Kind::kNotJson,
       {},
       "<html>busy</html>"},
      {"200, JSON without a list",
       RelayProtocol::kOpenAi,
       200,
       R"({"object":"list"})",
       Kind::kNotModelList,
       {},
       R"({"object":"list"})"},
      {"200, an array", RelayProtocol::kAnthropic, 200, "[]", Kind::kNotModelList, {}, "[]"},
      {"Gemini's list is not the others' shape",
       RelayProtocol::kOpenAi,
       200,
       gemini_list.dump(),
       Kind::kNotModelList,
       {},
       gemini_list.dump()},
      {"a configured model missing",
       RelayProtocol::kOpenAi,
       200,
       openai_list.dump(),
       Kind::kWorks,
       {"m-2"},
       ""},
      {"Anthropic lists in the same shape",
       RelayProtocol::kAnthropic,
       200,
       openai_list.dump(),
       Kind::kWorks,
       {"m-2"},
       ""},
      {"Gemini names carry models/",
       RelayProtocol::kGemini,
       200,
       gemini_list.dump(),
       Kind::kWorks,
       {},
       ""},
      {"odd entries are skipped",
       RelayProtocol::kOpenAi,
       200,
       R"({"data":[1,{"id":2},{"name":"m-1"},{"id":"m-2"}]})",
       Kind::kWorks,
       {"m-1"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayVerdict v = classify_answer(probe(c.protocol), c.status, c.body);
    EXPECT_EQ(v.kind, c.kind);
    // The HTTP status is kept in the verdict whatever the kind, also for a 200 whose body turns
    // out to be no model list.
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.missing_models, c.missing);
    EXPECT_EQ(v.detail, c.detail);
  }
}

TEST(RelayAnswer, QuotesNoPartOfTheKeyAndCutsBetweenCharacters) {
  // A relay echoing the key, at every place around the cut of the quote.
  for (std::size_t pad = 140; pad <= 170; ++pad) {
    // The key is 26 bytes long. With a pad of 140 it covers bytes 140 to 165, across the 160-byte
    // limit checked below; with 170 it starts past it. Cutting before redacting would leave the
    // head of a key, which a search for the whole key no longer finds.
    const std::string body = std::string(pad, 'x') + kKey + " rejected " + kKey;
    // The two statuses reach the quote by different ways: 200 because the body is not JSON, 429 as
    // a bad status.
    for (long status : {200L, 429L}) {
      RelayVerdict v = classify_answer(probe(RelayProtocol::kOpenAi), status, body);
      // Looks for the first six characters and not the whole key, so that a key cut short by the
      // quote is noticed as well.
      EXPECT_EQ(v.detail.find(kKey.substr(0, 6)), std::string::npos) << pad << ": " << v.detail;
    }
  }
  std::string chinese;
  // Each character takes three bytes in UTF-8, 300 in all. 160 is not a multiple of three, so at
  // most 53 characters (159 bytes) fit whole.
  for (int i = 0; i < 100; ++i) chinese += "错";
  RelayVerdict v = classify_answer(probe(RelayProtocol::kOpenAi), 502, chinese);
  // Stops the test here on a shorter text, because the unsigned size() - 3 below would wrap
  // around.
  ASSERT_GE(v.detail.size(), 3u);
  EXPECT_LE(v.detail.size(), 160u + 3u);
  EXPECT_EQ(v.detail.substr(v.detail.size() - 3), "…");
  EXPECT_EQ((v.detail.size() - 3) % 3, 0u) << "cut inside a character";
  // Two keys side by side become a single mask, not one mask each.
  EXPECT_EQ(redact("a " + kKey + kKey + " b", kKey), "a ****** b");
}

TEST(RelayRequest, SpeaksEachProtocol) {
  struct Case {
    RelayProtocol protocol;
    const char* url;
    http::HeaderList headers;
  };
  const Case cases[] = {
      {RelayProtocol::kGemini,
       "https://r.example/v1beta/models",
       {{"x-goog-api-key", kKey}, {"Accept", "application/json"}}},
      {RelayProtocol::kOpenAi,
       "https://r.example/v1/models",
       {{"Authorization", "Bearer " + kKey}, {"Accept", "application/json"}}},
      {RelayProtocol::kAnthropic,
       "https://r.example/v1/models",
       {{"x-api-key", kKey}, {"anthropic-version", "2023-06-01"}, {"Accept", "application/json"}}},
  };
  for (const Case& c : cases) {
    RelayRequest r = relay_request("https://r.example", c.protocol, kKey);
    EXPECT_EQ(r.url, c.url);
    // The whole list is compared, so a key sent under a second header would fail the test too.
    EXPECT_EQ(r.headers, c.headers);
  }
}

class RelayCheckTest : public ::testing::Test {
 protected:
  // Trusts the test server's own CA, without which the "good" listener would fail the certificate
  // check as well. Tests that need another time limit change the returned copy.
  RelayCheckOptions options(const std::string& origin) const {
    RelayCheckOptions o;
    o.origin = origin;
    o.timeout_ms = 2000;
    o.ca_file = server.ca_file();
    return o;
  }
  std::string origin(const std::string& listener = "good") const {
    return server.url("", listener);
  }

  // GoogleTest builds a new fixture for each test, so the request log starts empty. The exact
  // request counts below rely on that.
  TestServer server;
  ClosedPort closed;
};

// The loopback relay answers a model list only to the right headers.
json relay_routes() {
  // OpenAI and Anthropic share this path. No header is required here, so each test adds the
  // "require" of the protocol it is about.
  const json list = {{"data", {{{"id", "m-1"}}, {{"id", "m-2"}}}}};
  const json gemini = {{"models", {{{"name", "models/m-1"}}}}};
  return {{"/v1beta/models", {{"body", gemini.dump()}, {"require", {{"x-goog-api-key", kKey}}}}},
          {"/v1/models", {{"body", list.dump()}}}};
}

TEST_F(RelayCheckTest, EachSlotAsksWithItsOwnProtocolAndKeyNoneAskNothing) {
  json routes = relay_routes();
  routes["/v1/models"]["require"] = {{"x-api-key", kKey}, {"anthropic-version", "2023-06-01"}};
  server.set_routes(routes);
  const std::vector<RelayProbe> probes = {probe(RelayProtocol::kGemini),
                                          RelayProbe{RelayProtocol::kOpenAi, std::nullopt, {"m-1"}},
                                          probe(RelayProtocol::kAnthropic, {"m-1", "m-3"})};
  // Verdicts come back in the order of the probes, and a slot without a key still gets one, so
  // v[i] belongs to probes[i].
  std::vector<RelayVerdict> v = check_relay(probes, options(origin()));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].kind, Kind::kWorks);
  EXPECT_EQ(v[0].missing_models, std::vector<std::string>{"m-2"});
  EXPECT_EQ(v[1].kind, Kind::kNoKey);
  EXPECT_EQ(v[2].kind, Kind::kWorks);
  EXPECT_EQ(v[2].missing_models, std::vector<std::string>{"m-3"});

  auto gemini = server.requests_for("/v1beta/models");
  auto v1 = server.requests_for("/v1/models");
  ASSERT_EQ(gemini.size(), 1u);
  ASSERT_EQ(v1.size(), 1u);  // the slot without a key asked nothing
  EXPECT_EQ(header_of(gemini[0], "x-goog-api-key"), kKey);
  // An empty string here means the header was not sent: the key must travel only under its own
  // protocol's header.
  EXPECT_EQ(header_of(gemini[0], "Authorization"), "");
  EXPECT_EQ(header_of(v1[0], "x-api-key"), kKey);
  EXPECT_EQ(header_of(v1[0], "Authorization"), "");
}

TEST_F(RelayCheckTest, TheBearerProtocolAndARefusedKey) {
  json routes = relay_routes();
  routes["/v1/models"]["require"] = {{"Authorization", "Bearer " + kKey}};
  server.set_routes(routes);
  RelayProbe wrong = probe(RelayProtocol::kOpenAi);
  // Same protocol and origin as the first probe, so only the key can make the two verdicts differ.
  wrong.key = "sk-another-key-9999";
  std::vector<RelayVerdict> v =
      check_relay({probe(RelayProtocol::kOpenAi), wrong}, options(origin()));
  EXPECT_EQ(v[0].kind, Kind::kWorks);
  EXPECT_TRUE(v[0].missing_models.empty());
  EXPECT_EQ(v[1].kind, Kind::kRefused);
  EXPECT_EQ(v[1].status, 401);
}

TEST_F(RelayCheckTest, NoAnswerIsUnreachableWithTheReasonAndNeverTheKey) {
  // The server holds back its answer before the head, which the last case needs to run into its
  // time limit. The other cases fail before an answer matters.
  server.set_routes({{"/v1/models", {{"body", "{}"}, {"hang", "before_head"}}}});
  struct Case {
    const char* name;
    std::string origin;
    std::uint64_t timeout_ms;
    const char* reason;
  };
  // Each reason is a fragment of the transport's message. "onnect" leaves out the first letter so
  // that it matches "Connect" and "connect" alike.
  const Case cases[] = {
      {"closed port", "https://127.0.0.1:" + std::to_string(closed.port()), 2000, "onnect"},
#ifdef _WIN32  // Schannel names the chain's trust error
      {"untrusted certificate", origin("untrusted"), 2000, "CERT_TRUST"},
#else
      {"untrusted certificate", origin("untrusted"), 2000, "certificate"},
#endif
      {"certificate for another name", origin("wrongname"), 2000, "certificate"},
      {"plain http is not spoken", origin("plain"), 2000, "http"},
      {"no answer in time", origin(), 300, "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayCheckOptions o = options(c.origin);
    o.timeout_ms = c.timeout_ms;
    std::vector<RelayVerdict> v = check_relay({probe(RelayProtocol::kOpenAi)}, o);
    EXPECT_EQ(v[0].kind, Kind::kUnreachable);
    EXPECT_NE(v[0].detail.find(c.reason), std::string::npos) << v[0].detail;
    EXPECT_EQ(v[0].detail.find(kKey), std::string::npos) << v[0].detail;
    EXPECT_TRUE(is_failure(v[0]));
  }
}

TEST_F(RelayCheckTest, ARedirectIsAnAnswerNotFollowedWithTheKey) {
  // The target would answer with a valid, empty model list. Following the redirect would thus
  // change the verdict to kWorks and leave a request in the log, and both are checked.
  server.set_routes({{"/v1beta/models",
                      {{"status", 302},
                       {"headers", {{"Location", "https://127.0.0.1:{good}/elsewhere"}}},
                       {"body", "moved"}}},
                     {"/elsewhere", {{"body", R"({"models":[]})"}}}});
  std::vector<RelayVerdict> v = check_relay({probe(RelayProtocol::kGemini)}, options(origin()));
  EXPECT_EQ(v[0].kind, Kind::kBadStatus);
  EXPECT_EQ(v[0].status, 302);
  EXPECT_EQ(v[0].detail, "moved");
  EXPECT_TRUE(server.requests_for("/elsewhere").empty());
}

TEST_F(RelayCheckTest, AnAnswerPastTheLimitIsNotReadWhole) {
  // One byte past the limit is enough. A chunked answer announces no length, so the excess can be
  // noticed only by counting while the body arrives.
  server.set_routes({{"/v1/models", {{"size", kRelayAnswerLimit + 1}, {"mode", "chunked"}}}});
  std::vector<RelayVerdict> v = check_relay({probe(RelayProtocol::kAnthropic)}, options(origin()));
  EXPECT_EQ(v[0].kind, Kind::kTooLarge);
  EXPECT_EQ(v[0].status, 200);
}

}  // namespace
}  // namespace keyloom::relay
