// The update facility's operations as the bridge calls them, against a
// plain-http loopback server (the insecure-transport switch on), so that a
// check can create a real update handle.
#include "shell/updater_facility.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "fake_services.h"
#include "test_system.h"
#include "updater/settings.h"

namespace keyloom::shell {
namespace {

using test_support::FixedResponseServer;

// Content-Length is counted from the body in bytes, so a test can change the JSON without keeping
// a number in step.
std::string json_response(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Keeps one registry and one set of services for the whole test, so a handle created by one call
// can be found, used or closed by a later one.
class UpdaterFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UpdaterFacility().register_operations(registry_);
    services_.app.identity.product_name = "Keyloom";
    services_.app.identity.version = "0.1.5";
  }
  // Starts from the built-in settings and replaces just the endpoints and the transport switch.
  // Call it before updater.check, which looks for a release at the endpoint set here.
  void use_endpoint(const std::string& url) {
    updater::UpdateSettings settings = updater::builtin_update_settings();
    settings.endpoints = {url};
    settings.dangerous_insecure_transport_protocol = true;
    services_.app.update = settings;
  }
  // Runs an operation's body directly with an empty grant. An unknown name is reported with EXPECT
  // and returned as an error, because ASSERT can't be used in a function that returns a value.
  Result<Json> call(const std::string& operation, Json args) {
    const Operation* op = registry_.find(operation);
    EXPECT_NE(op, nullptr) << operation;
    if (op == nullptr) return Err("no such operation");
    return op->body(Call{std::move(args), Grant{}, &services_});
  }

  OperationRegistry registry_;
  FakeServices services_;
};

TEST_F(UpdaterFacilityTest, HandlesAreFoundByTheirExactId) {
  // The download URL is a port nobody listens on: an attempt to use the
  // handle shows as a connection error.
  FixedResponseServer server(json_response(
      R"({"version":"0.2.0","url":"http://127.0.0.1:1/keyloom.exe","signature":"c2ln"})"));
  use_endpoint("http://127.0.0.1:" + std::to_string(server.port()) + "/latest.json");
  Result<Json> handle = call("updater.check", Json::object());
  ASSERT_TRUE(handle.ok()) << handle.error();
  ASSERT_TRUE(handle->is_object());
  // Read as 64 bits so that the alias below can be built from it without losing its high part.
  const std::uint64_t rid = (*handle)["rid"].get<std::uint64_t>();
  EXPECT_EQ((*handle)["version"], "0.2.0");

  // An id that only agrees with the handle's in its low 32 bits is another id.
  const std::uint64_t alias = (std::uint64_t{1} << 32) + rid;
  // With a rid of 3 the alias is 4294967299, which becomes 3 again if it is cut to 32 bits. Both
  // operations must refuse it and name the full number, which shows that the lookup compared the
  // whole id.
  for (const char* operation : {"updater.download", "updater.download_and_install"}) {
    Result<Json> r = call(operation, Json{{"rid", alias}});
    EXPECT_FALSE(r.ok()) << operation;
    if (r.ok()) continue;
    EXPECT_EQ(r.error(), "resource id " + std::to_string(alias) + " is invalid") << operation;
  }
  // Both ids are the alias, so the expected message is the same whichever of them is looked up
  // first.
  Result<Json> install = call("updater.install", Json{{"updateRid", alias}, {"bytesRid", alias}});
  ASSERT_FALSE(install.ok());
  EXPECT_EQ(install.error(), "resource id " + std::to_string(alias) + " is invalid");

  // The handle itself is still found, and a closed one no longer is.
  Result<Json> download = call("updater.download", Json{{"rid", rid}});
  ASSERT_FALSE(download.ok());
  // A connection error rather than an invalid id proves that the handle was found and its download
  // URL was tried.
  EXPECT_NE(download.error().find("（error sending request for url ("), std::string::npos)
      << download.error();
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(download.error().rfind("网络不通，连不上服务器：", 0), 0u) << download.error();
  // Closing must come after the download above, which needs the handle still in the table; the
  // same rid then turns from found to invalid.
  ASSERT_TRUE(services_.table.close(static_cast<std::uint32_t>(rid)));
  Result<Json> closed = call("updater.download", Json{{"rid", rid}});
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "resource id " + std::to_string(rid) + " is invalid");
  EXPECT_TRUE(services_.events.empty());
}

// Services whose parts fail to allocate, as they may under a hostile
// server or a huge download: the settings lookup, or the progress events.
class OutOfMemoryServices : public FakeServices {
 public:
  // Both switches start off, so a test can get through the setup it needs and then make one chosen
  // step fail.
  bool settings_fail = false;
  bool events_fail = false;
  const ShellSettings& settings() const override {
    if (settings_fail) throw std::bad_alloc();
    return FakeServices::settings();
  }
  void send_to_channel(std::uint64_t id, Json payload) override {
    if (events_fail) throw std::bad_alloc();
    FakeServices::send_to_channel(id, std::move(payload));
  }
};

// A failed check says in the user's words why, with the facility's own text after it.
TEST_F(UpdaterFacilityTest, AFailedCheckSaysWhyInChineseWithTheDetailAfter) {
  FixedResponseServer failing(
      "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // A well-formed 200 response whose JSON has no version, so the failure comes from the content
  // and not from the transport.
  FixedResponseServer not_a_release(json_response(R"({"notes":"no version"})"));
  struct Case {
    const char* name;
    std::string endpoint;
    std::string lead;
  };
  const Case cases[] = {
      {"nobody listens", "http://127.0.0.1:1/latest.json",
       "网络不通，连不上服务器：请检查网络连接和防火墙（"},
      {"a server error", "http://127.0.0.1:" + std::to_string(failing.port()) + "/latest.json",
       "更新服务器出错（HTTP 500）：请稍后再试（"},
      {"no release manifest",
       "http://127.0.0.1:" + std::to_string(not_a_release.port()) + "/latest.json",
       "没有拿到有效的版本信息：更新服务可能出了问题，请稍后再试（"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_endpoint(c.endpoint);
    Result<Json> check = call("updater.check", Json::object());
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error().rfind(c.lead, 0), 0u) << check.error();
    const std::string& text = check.error();
    // The lead ends with the opening bracket, and the closing full-width bracket takes three bytes
    // in UTF-8. A text of exactly lead plus 3 would therefore have empty brackets, so it must be
    // longer.
    EXPECT_GT(text.size(), c.lead.size() + 3) << "the detail is missing";
    EXPECT_EQ(text.substr(text.size() - 3), "）") << text;
  }
}

TEST(UpdaterFacilityMemory, AllocationFailureEndsTheOperationNotTheProgram) {
  // This server is created first because the manifest below needs its port. Its two-byte body
  // matches the declared length, so the download itself has no reason to fail.
  FixedResponseServer download(
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nMZ");
  FixedResponseServer server(json_response(R"({"version":"0.2.0","url":"http://127.0.0.1:)" +
                                           std::to_string(download.port()) +
                                           R"(/keyloom.exe","signature":"c2ln"})"));
  OperationRegistry registry;
  UpdaterFacility().register_operations(registry);
  OutOfMemoryServices services;
  updater::UpdateSettings settings = updater::builtin_update_settings();
  settings.endpoints = {"http://127.0.0.1:" + std::to_string(server.port()) + "/latest.json"};
  settings.dangerous_insecure_transport_protocol = true;
  services.app.update = settings;
  auto call = [&](const char* name, Json args) {
    return registry.find(name)->body(Call{std::move(args), Grant{}, &services});
  };

  // The settings lookup throws inside updater.check. The operation must turn that into an error
  // result that names it, and the exception must not reach the caller.
  services.settings_fail = true;
  Result<Json> check = call("updater.check", Json::object());
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(), "out of memory while running `updater.check`");

  // The check has to succeed this time, since the downloads below need a real handle. The event
  // switch is turned on only after that.
  services.settings_fail = false;
  Result<Json> handle = call("updater.check", Json::object());
  ASSERT_TRUE(handle.ok()) << handle.error();
  services.events_fail = true;
  for (const char* operation : {"updater.download", "updater.download_and_install"}) {
    // The onEvent argument names a channel for progress, which leads to the throwing
    // send_to_channel. Both rounds use the same rid, so the first failure must leave the handle in
    // place: otherwise the second would report an invalid id instead of running out of memory.
    Result<Json> r =
        call(operation, Json{{"rid", (*handle)["rid"]}, {"onEvent", {{"__channel__", 1u}}}});
    EXPECT_FALSE(r.ok()) << operation;
    if (r.ok()) continue;
    EXPECT_EQ(r.error(), std::string("out of memory while running `") + operation + "`");
  }
}

}  // namespace
}  // namespace keyloom::shell
