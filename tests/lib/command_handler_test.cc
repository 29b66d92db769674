/*
 * Tests the path from a command name and its JSON arguments to the engine and back. The argument
 * decoder is first called alone to fix its error texts, then the handler runs over a fake engine
 * that records what reaches it, and last the real engine works on a config file in a temporary
 * home folder. An answer has two levels: an empty optional means the command is not the handler's,
 * while a present result holds either a value or an error text.
 */
#include "lib/command_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/build_settings.h"
#include "test_system.h"

namespace keyloom::lib {
namespace {

const std::string kPrefix = "invalid args `keys` for command `apply_config`: ";

TEST(ApplyConfigArguments, DecoderTexts) {
  // The cases move inwards: the key missing, its value of the wrong type, then a single wrong
  // member. One bad member fails the whole decode, so a valid "gemini" beside a boolean "openai"
  // still gives an error and no partial map.
  const struct {
    const char* args;
    const char* detail;
  } cases[] = {
      {R"({})", "command apply_config missing required key keys"},
      {R"({"key":{}})", "command apply_config missing required key keys"},
      {R"({"keys":null})", "invalid type: null, expected a map"},
      {R"({"keys":[]})", "invalid type: sequence, expected a map"},
      {R"({"keys":"sk-x"})", "invalid type: string \"sk-x\", expected a map"},
      {R"({"keys":3})", "invalid type: integer `3`, expected a map"},
      {R"({"keys":{"gemini":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"keys":{"gemini":"a","openai":true}})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"keys":{"claude":null}})", "invalid type: null, expected a string"},
      {R"({"keys":{"claude":1.5}})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"keys":{"claude":{}}})", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    Result<opencode::Keys> keys = decode_apply_config_keys(Json::parse(c.args));
    EXPECT_FALSE(keys.ok()) << c.args;
    // error() is read only from a failed result; a case that wrongly succeeds is reported above
    // and the rest of the table still runs.
    if (keys.ok()) continue;
    EXPECT_EQ(keys.error(), kPrefix + c.detail) << c.args;
  }
}

// No transport produces a bytes payload today, so its text is checked
// against what the decoder really answers: the same prefix, then the detail.
TEST(ApplyConfigArguments, BytesPayloadTextMatchesTheDecodersForm) {
  // An empty object lacks the key, so decoding it yields a genuine error text. The cut falls after
  // the first ": ", and the 2 keeps the colon and the space in the prefix.
  const std::string decoded = decode_apply_config_keys(Json::object()).error();
  const std::string prefix = decoded.substr(0, decoded.find(": ") + 2);
  ASSERT_EQ(prefix, kPrefix);
  const std::string text = bytes_payload_text();
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  EXPECT_EQ(
      text.substr(prefix.size()),
      "command apply_config expected a value for key keys but the IPC call used a bytes payload");
}

TEST(ApplyConfigArguments, AnyStringMembersPassThroughUntrimmed) {
  // The spaces around sk-a survive, the member "extra" is kept like any other, and "other", which
  // stands beside keys, does not disturb the decoding.
  Result<opencode::Keys> keys = decode_apply_config_keys(
      Json::parse(R"({"keys":{"gemini":" sk-a ","extra":"x"},"other":1})"));
  ASSERT_TRUE(keys.ok());
  EXPECT_EQ(keys->at("gemini"), " sk-a ");
  EXPECT_EQ(keys->at("extra"), "x");
}

TEST(CommandHandler, RoutesTheTwoCommandsAndDeclinesOthers) {
  opencode::Keys seen;
  std::optional<std::string> shown;
  int load_calls = 0, answered = 0;
  // The first lambda answers load_state and the second apply_config. They write to the locals
  // above by reference, so those must outlive the handler. The second fails on purpose, to show
  // that an engine's error text reaches the caller unchanged.
  Engine engine{[&]() -> Result<Json> {
                  ++load_calls;
                  return Json{{"exists", false}};
                },
                [&](const ApplyArgs& args) -> Result<Json> {
                  seen = args.keys;
                  shown = args.shown;
                  return Err("写入失败");
                }};
  shell::CommandHandler handler = make_command_handler(engine, [&]() { ++answered; });
  auto state = handler("load_state", Json::parse(R"({"ignored":[1,2]})"));
  ASSERT_TRUE(state && state->ok());
  EXPECT_EQ(state->value()["exists"], false);
  EXPECT_EQ(answered, 1);

  auto bad = handler("apply_config", Json::parse(R"({"keys":5})"));
  ASSERT_TRUE(bad && !bad->ok());
  EXPECT_TRUE(seen.empty());  // the body did not run

  auto failed = handler("apply_config", Json::parse(R"({"keys":{"gemini":"x"}})"));
  ASSERT_TRUE(failed && !failed->ok());
  EXPECT_EQ(failed->error(), "写入失败");
  EXPECT_EQ(seen.at("gemini"), "x");
  // A call without "shown" leaves the optional empty; the next call shows that a given text
  // arrives as it is.
  EXPECT_FALSE(shown);

  auto guarded = handler("apply_config", Json::parse(R"({"keys":{},"shown":"12-ab"})"));
  ASSERT_TRUE(guarded && !guarded->ok());
  EXPECT_EQ(shown, "12-ab");
  auto odd = handler("apply_config", Json::parse(R"({"keys":{},"shown":12})"));
  ASSERT_TRUE(odd && !odd->ok());
  EXPECT_EQ(odd->error(),
            "invalid args `shown` for command `apply_config`: invalid type: integer `12`, "
            "expected a string");

  // Names must match in full: load_states, one letter longer than load_state, is declined with an
  // empty optional, not with an error.
  EXPECT_FALSE(handler("load_states", Json::object()).has_value());
  EXPECT_FALSE(handler("app.version", Json::object()).has_value());
  EXPECT_EQ(load_calls, 1);
}

// The real engine against a fresh home folder.
class RealEngineTest : public ::testing::Test {
 protected:
  // The process id and the test name keep concurrent runs apart, and remove_all clears what an
  // interrupted run may have left under the same name. XDG_CONFIG_HOME is unset so that the config
  // path follows HOME.
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("keyloom-lib-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    env_.set("HOME", home_.string()).unset("XDG_CONFIG_HOME");
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
  test_support::ScopedEnv env_;
};

TEST_F(RealEngineTest, LoadThenApplyWritesTheFileAndAgainChangesNothing) {
  shell::CommandHandler handler = make_command_handler(system_engine());
  auto state = handler("load_state", Json::object());
  ASSERT_TRUE(state && state->ok()) << state->error();
  EXPECT_EQ(state->value()["exists"], false);
  EXPECT_EQ(handler("load_state", Json::parse(R"({"extra":true})"))->value(), state->value());

  const std::string key = std::string(build::kKeyPrefix) + std::string(48, 'a');
  // The "gemini" key is the build's prefix and 48 more characters, a form the engine accepts. The
  // unknown slot does not make the call fail.
  const Json args = {{"keys", {{"gemini", key}, {"unknown-slot", "whatever"}}}};
  auto applied = handler("apply_config", args);
  ASSERT_TRUE(applied && applied->ok()) << applied->error();
  EXPECT_EQ(applied->value()["created"], true);
  const auto file = home_ / ".config" / "opencode" / "opencode.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(key), std::string::npos);

  auto again = handler("apply_config", args);
  ASSERT_TRUE(again && again->ok());
  EXPECT_EQ(again->value()["unchanged"], true);

  // The page hands back what its load_state read; the file has changed since.
  EXPECT_TRUE(state->value()["unreadable"].is_null());
  // This fingerprint was taken while no file existed, so it cannot match the file that the first
  // apply created.
  Json stale = {{"keys", {{"claude", key}}}, {"shown", state->value()["fingerprint"]}};
  auto refused = handler("apply_config", stale);
  ASSERT_TRUE(refused && !refused->ok());
  EXPECT_EQ(refused->error(), "配置文件在 Keyloom 打开后被改过，已重新读取，请检查后再点一次");
  std::ifstream unchanged(file);
  EXPECT_EQ(
      std::string((std::istreambuf_iterator<char>(unchanged)), std::istreambuf_iterator<char>()),
      text);
  // Only the fingerprint is renewed and the same request now succeeds, which shows that the stale
  // one was the cause of the refusal.
  stale["shown"] = handler("load_state", Json::object())->value()["fingerprint"];
  auto written = handler("apply_config", stale);
  ASSERT_TRUE(written && written->ok()) << written->error();
  // ... and each write hands on what the file holds now, for the next one.
  const Json next = {{"keys", {{"openai", key}}}, {"shown", written->value()["fingerprint"]}};
  EXPECT_TRUE(handler("apply_config", next)->ok());
}

// A file that is there but cannot be read: the page shows why at start.
TEST_F(RealEngineTest, AnUnreadableFileSaysWhyInTheState) {
  // A folder in the file's place makes reading fail even for root, whom permission bits would not
  // stop.
  std::filesystem::create_directories(home_ / ".config" / "opencode" / "opencode.json");
  auto state = make_command_handler(system_engine())("load_state", Json::object());
  ASSERT_TRUE(state && state->ok()) << state->error();
  // "exists" is false here just as for a missing file; only "unreadable" tells the two apart.
  EXPECT_EQ(state->value()["exists"], false);
  EXPECT_EQ(state->value()["unreadable"], "Is a directory");
}

}  // namespace
}  // namespace keyloom::lib
