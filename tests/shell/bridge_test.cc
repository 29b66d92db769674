/*
 * Drives Bridge the way a page does: a JSON message goes in with the sender's window label and
 * address, and one answer comes back through a callback. A message has to pass the page and token
 * checks, then the program's own command handler gets the name first, and what it passes on goes
 * to the registered operations under the window's grants. The fixture owns the registry, grants,
 * fake services, workers and loop that the bridge points to. Worker answers are posted to that
 * loop, so a test has to run it to receive them. The last tests check the message helpers without
 * a bridge.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "fake_services.h"
#include "shell/messages.h"
#include "shell/process.h"
#include "shell/worker_threads.h"
#include "test_loop.h"

namespace keyloom::shell {
namespace {

// make_bridge gives the bridge this value and with_token puts the same one in messages, so the two
// agree.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Parsing is done without exceptions: text that is not a JSON object, broken JSON included, goes
// through unchanged, so the bridge still gets to see it. A token already in the message is
// overwritten.
std::string with_token(const std::string& message) {
  Json request = Json::parse(message, nullptr, false);
  if (!request.is_object()) return message;
  request["token"] = kToken;
  return request.dump();
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_builtin_operations(registry_);
    ProcessFacility().register_operations(registry_);
    registry_.add("test.echo",
                  {Runs::kMainThread, [](const Call& call) -> Result<Json> { return call.args; }});
    // Answers with the number of URL patterns in the grant, which shows that the operation
    // receives the grant of the calling window.
    registry_.add("test.scope", {Runs::kMainThread, [](const Call& call) -> Result<Json> {
                                   return Json(call.grant.url_scope.size());
                                 }});
    registry_.add("test.slow", {Runs::kWorker, [this](const Call& call) -> Result<Json> {
                                  // Written on the worker and read by the test only after the
                                  // answer has come through the loop, so the two do not overlap.
                                  worker_thread_ = std::this_thread::get_id();
                                  if (call.args.value("fail", false)) return Err("worker failed");
                                  return Json("from worker");
                                }});
    services_.app.identity.version = "0.1.5";
    permissions_.grant("main", "app.version");
    permissions_.grant("main", "resources.close");
    permissions_.grant("main", "process.restart");
    permissions_.grant("main", "test.echo");
    permissions_.grant("main", "test.slow");
    // One pattern, so test.scope has to answer 1.
    permissions_.grant("main", "test.scope", Grant{{UrlPattern{"https", "a.example"}}});
    // process.exit is registered but not granted.
  }
  // Without a handler, names go straight to the registered operations. The bridge holds plain
  // pointers to the fixture's members and must not outlive them.
  Bridge make_bridge(CommandHandler commands = {}) {
    auto queue = loop_.queue();
    WorkerThreads* workers = &workers_;
    // The result of start is passed back, so the bridge learns when the workers refuse a task.
    // Finished work goes the other way, through the queue to the main loop.
    return Bridge(BridgeDeps{kToken, &registry_, &permissions_, std::move(commands), &services_,
                             [workers](Task task) { return workers->start(std::move(task)); },
                             [queue](Task task) { queue->post(std::move(task)); }});
  }

  // Sends one message with the token and runs the main context until it is answered.
  Result<Json> call(const Bridge& bridge, const std::string& message,
                    const std::string& uri = "keyloom://app/index.html",
                    const std::string& label = "main") {
    return send(bridge, with_token(message), uri, label);
  }

  // Takes the message as it stands, so a test can leave the token out or spoil it. The callback
  // writes to a local variable, which is why this returns only after the answer has come; a bridge
  // that never answered would keep the test here.
  Result<Json> send(const Bridge& bridge, const std::string& message,
                    const std::string& uri = "keyloom://app/index.html",
                    const std::string& label = "main") {
    std::optional<Result<Json>> answer;
    bridge.handle(Sender{label, uri}, message, [&](const Result<Json>& r) { answer.emplace(r); });
    while (!answer) loop_.run_once();
    return *answer;
  }

  // Members are destroyed in reverse order, so workers_ goes before the services, grants, registry
  // and loop declared above it.
  TestLoop loop_;
  OperationRegistry registry_;
  PermissionSet permissions_;
  FakeServices services_;
  WorkerThreads workers_{2};
  std::thread::id worker_thread_;
};

TEST_F(BridgeTest, UnknownNotGrantedAndGrantedOperations) {
  Bridge bridge = make_bridge();
  // value is compared when ok is true, error otherwise. Null or absent args count as an empty
  // object, so test.echo answers {} to null, while an array is refused.
  const struct {
    const char* message;
    bool ok;
    Json value;
    const char* error;
  } cases[] = {
      {R"({"command":"nope.nothing","args":{}})", false, nullptr, "Command nope.nothing not found"},
      {R"({"command":"process.exit","args":{"code":0}})", false, nullptr,
       "Command process.exit not allowed"},
      {R"({"command":"app.version"})", true, "0.1.5", ""},
      {R"({"command":"test.echo","args":{"a":[1,2]}})", true, Json::parse(R"({"a":[1,2]})"), ""},
      {R"({"command":"test.echo","args":null})", true, Json::object(), ""},
      {R"({"command":"test.scope","args":{}})", true, 1, ""},
      {R"({"command":"test.echo","args":[1]})", false, nullptr,
       "invalid args for command `test.echo`: expected an object"},
      {R"({"args":{}})", false, nullptr, "invalid bridge request"},
      {R"({"command":7})", false, nullptr, "invalid bridge request"},
  };
  for (const auto& c : cases) {
    Result<Json> r = call(bridge, c.message);
    EXPECT_EQ(r.ok(), c.ok) << c.message;
    // With the wrong outcome there is no matching value or error to read, so the case ends here.
    if (r.ok() != c.ok) continue;
    if (c.ok) {
      EXPECT_EQ(r.value(), c.value) << c.message;
    } else {
      EXPECT_EQ(r.error(), c.error) << c.message;
    }
  }
}

TEST_F(BridgeTest, GrantsBelongToTheSendingWindowsLabel) {
  Bridge bridge = make_bridge();
  // The page, the token and the command are all acceptable; only the label "other" has no grants.
  Result<Json> r =
      call(bridge, R"({"command":"app.version"})", "keyloom://app/index.html", "other");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Command app.version not allowed");
}

TEST_F(BridgeTest, MessagesFromAnyOtherPageAreRefusedBeforeAnythingRuns) {
  int commands_run = 0;
  // This handler would answer to any name, so a count still at 0 shows that the refusal came
  // before it.
  Bridge bridge = make_bridge([&](std::string_view, const Json&) -> std::optional<Result<Json>> {
    ++commands_run;
    return Result<Json>(Json("ran"));
  });
  // call adds the right token, so the address alone decides. The list has the app's own scheme
  // with another host, and an empty address.
  for (const char* uri : {"https://api.lumox.dev/", "about:blank", "keyloom://evil/index.html",
                          "file:///tmp/x.html", ""}) {
    Result<Json> r = call(bridge, R"({"command":"load_state","args":{}})", uri);
    ASSERT_FALSE(r.ok()) << uri;
    EXPECT_EQ(r.error(), "Command load_state not allowed") << uri;
    // "main" does hold the grant for process.restart, so this refusal too comes from the page.
    EXPECT_FALSE(call(bridge, R"({"command":"process.restart"})", uri).ok());
  }
  EXPECT_EQ(commands_run, 0);
  EXPECT_FALSE(services_.restart_requested);
}

TEST_F(BridgeTest, MessagesWithoutTheTokenAreRefusedEvenFromTheAppsPage) {
  int commands_run = 0;
  Bridge bridge = make_bridge([&](std::string_view, const Json&) -> std::optional<Result<Json>> {
    ++commands_run;
    return Result<Json>(Json("ran"));
  });
  // 31 characters in place of 32, the rest being a true part of the token.
  const std::string wrong_length = std::string(kToken).substr(1);
  std::string wrong_value = kToken;
  // The right length with only the first character changed from 0 to f, so a check of the length
  // alone would let it through.
  wrong_value[0] = 'f';
  // In order: no token, a null one, an empty one, one too short and one with a wrong character.
  // The null must lead to the same refusal, not to a type error.
  const std::vector<std::string> messages = {
      R"({"command":"load_state","args":{}})", R"({"token":null,"command":"load_state"})",
      R"({"token":"","command":"load_state"})",
      R"({"token":")" + wrong_length + R"(","command":"load_state"})",
      R"({"token":")" + wrong_value + R"(","command":"load_state"})"};
  for (const std::string& message : messages) {
    Result<Json> r = send(bridge, message);
    EXPECT_FALSE(r.ok()) << message;
    if (r.ok()) continue;
    EXPECT_EQ(r.error(), "Command load_state not allowed") << message;
  }
  EXPECT_EQ(commands_run, 0);
  // The same command with the token succeeds, so it was the token that the refusals above turned
  // on.
  EXPECT_TRUE(call(bridge, R"({"command":"load_state"})").ok());
}

TEST_F(BridgeTest, ProgramCommandsComeFirstAndNeedNoGrant) {
  Bridge bridge =
      make_bridge([](std::string_view name, const Json& args) -> std::optional<Result<Json>> {
        // nullopt means "not mine" and lets the bridge go on to the registered operations; a
        // Result, even an error, would be the final answer.
        if (name != "load_state") return std::nullopt;
        return Result<Json>(Json{{"members", args.size()}});
      });
  Result<Json> r = call(bridge, R"({"command":"load_state","args":{"x":1}})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value()["members"], 1);
  // Neither the handler nor the registry knows this name, so the text is "not found"; "not
  // allowed" is for names that exist without a grant.
  EXPECT_EQ(call(bridge, R"({"command":"apply_config","args":{}})").error(),
            "Command apply_config not found");
}

// A command that writes holds the main thread: it runs once the window has
// painted the page's busy state. Reading commands do not wait for a paint,
// and a refusal is answered at once.
TEST_F(BridgeTest, OnlyPaintFirstCommandsWaitForThePaint) {
  services_.app.paint_first = {"apply_config"};
  std::vector<std::string> ran;
  Bridge bridge =
      make_bridge([&](std::string_view name, const Json&) -> std::optional<Result<Json>> {
        ran.emplace_back(name);
        return Result<Json>(Json(std::string(name)));
      });
  // Stands in for the window: tasks given to after_paint stay here until the test runs them.
  std::vector<Task> waiting;
  const AfterPaint after_paint = [&](Task task) { waiting.push_back(std::move(task)); };
  std::vector<std::string> answers;
  // Unlike send, this does not run the loop, so whatever is in answers afterwards was answered
  // before handle returned.
  const auto send_now = [&](const std::string& message, const std::string& uri) {
    bridge.handle(
        Sender{"main", uri}, message,
        [&](const Result<Json>& r) {
          answers.push_back(r.ok() ? r.value().get<std::string>() : r.error());
        },
        after_paint);
  };
  const std::string app = "keyloom://app/index.html";

  send_now(with_token(R"({"command":"load_state"})"), app);
  EXPECT_EQ(answers, std::vector<std::string>{"load_state"});
  // The command is a paint-first one, but the foreign page is refused before anything is put in
  // waiting.
  send_now(with_token(R"({"command":"apply_config","args":{"keys":{}}})"), "https://evil.example/");
  EXPECT_EQ(answers.back(), "Command apply_config not allowed");
  EXPECT_TRUE(waiting.empty());

  send_now(with_token(R"({"command":"apply_config","args":{"keys":{}}})"), app);
  // handle has returned, yet the command has not run: its task is only stored.
  EXPECT_EQ(ran, std::vector<std::string>{"load_state"});
  ASSERT_EQ(waiting.size(), 1u);
  // Plays the paint. The command runs and answers within this one call.
  waiting.front()();
  EXPECT_EQ(ran, (std::vector<std::string>{"load_state", "apply_config"}));
  EXPECT_EQ(answers.back(), "apply_config");
}

TEST_F(BridgeTest, WorkerOperationsAnswerOnTheMainLoop) {
  Bridge bridge = make_bridge();
  std::optional<Result<Json>> answer;
  std::thread::id answered_on;
  bridge.handle(Sender{"main", "keyloom://app/index.html"},
                with_token(R"({"command":"test.slow"})"), [&](const Result<Json>& r) {
                  // Taken inside the callback, since it is the callback's thread that matters and
                  // not the thread that did the work.
                  answered_on = std::this_thread::get_id();
                  answer.emplace(r);
                });
  while (!answer) loop_.run_once();
  EXPECT_EQ(answer->value(), "from worker");
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  EXPECT_NE(worker_thread_, std::this_thread::get_id());
  // An error that the operation returns reaches the page as it is; the "Command ... failed:"
  // prefix belongs to exceptions.
  EXPECT_EQ(call(bridge, R"({"command":"test.slow","args":{"fail":true}})").error(),
            "worker failed");
}

// Whatever a command or an operation throws, on the main thread or on a
// worker, the page gets an error and the program goes on.
TEST_F(BridgeTest, ExceptionsBecomeErrorAnswers) {
  registry_.add("test.throws", {Runs::kMainThread, [](const Call& call) -> Result<Json> {
                                  // What std::bad_alloc says of itself differs between libraries,
                                  // so the bridge is expected to give the fixed text "out of
                                  // memory".
                                  if (call.args.value("oom", false)) throw std::bad_alloc();
                                  throw std::runtime_error("broken");
                                }});
  registry_.add("test.throws_on_worker", {Runs::kWorker, [](const Call&) -> Result<Json> {
                                            // Thrown on a worker thread, where an exception that
                                            // escaped the thread would end the whole program.
                                            throw std::length_error("too long");
                                          }});
  permissions_.grant("main", "test.throws");
  permissions_.grant("main", "test.throws_on_worker");
  Bridge bridge =
      make_bridge([](std::string_view name, const Json&) -> std::optional<Result<Json>> {
        if (name == "apply_config") throw std::bad_alloc();
        // An int is no std::exception and has no text of its own, so the answer is "unknown
        // error".
        if (name == "load_state") throw 42;
        return std::nullopt;
      });
  const struct {
    const char* message;
    const char* error;
  } cases[] = {
      {R"({"command":"apply_config","args":{"keys":{}}})",
       "Command apply_config failed: out of memory"},
      {R"({"command":"load_state"})", "Command load_state failed: unknown error"},
      {R"({"command":"test.throws"})", "Command test.throws failed: broken"},
      {R"({"command":"test.throws","args":{"oom":true}})",
       "Command test.throws failed: out of memory"},
      {R"({"command":"test.throws_on_worker"})", "Command test.throws_on_worker failed: too long"},
  };
  for (const auto& c : cases) {
    Result<Json> r = call(bridge, c.message);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error(), c.error) << c.message;
  }
  // The bridge still serves.
  EXPECT_EQ(call(bridge, R"({"command":"app.version"})").value(), "0.1.5");
}

// Past the bound of worker threads an operation is refused, not queued
// without limit; a place is free again once a task has ended.
TEST_F(BridgeTest, WorkerOperationsPastTheBoundAreRefused) {
  // The blocked operations use these locals by reference, so they have to be finished before the
  // test returns.
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  registry_.add("test.block", {Runs::kWorker, [&](const Call&) -> Result<Json> {
                                 std::unique_lock lock(mutex);
                                 // The condition covers both a wake-up without cause and a worker
                                 // that gets here after release was set.
                                 cv.wait(lock, [&] { return release; });
                                 return Json("done");
                               }});
  permissions_.grant("main", "test.block");
  Bridge bridge = make_bridge();
  // One more than the two workers of the fixture. The vector has its full size from the start, so
  // the references kept by the callbacks stay valid.
  std::vector<std::optional<Result<Json>>> answers(3);
  for (auto& answer : answers) {
    // The loop is not run between these calls, so a refusal can only show up if handle itself
    // gives it.
    bridge.handle(Sender{"main", "keyloom://app/index.html"},
                  with_token(R"({"command":"test.block"})"),
                  [&answer](const Result<Json>& r) { answer.emplace(r); });
  }
  // The third came past the bound of two and was answered at once.
  ASSERT_TRUE(answers[2].has_value());
  EXPECT_EQ(answers[2]->error(),
            "Command test.block refused: 2 operations are already under way; try again when one "
            "has ended");
  // The first two hold both places and cannot finish until release is set.
  EXPECT_FALSE(answers[0] || answers[1]);
  {
    // Set under the mutex, so that no worker can check the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mutex);
    release = true;
  }
  // Two workers may be waiting, so waking one would not be enough.
  cv.notify_all();
  while (!answers[0] || !answers[1]) loop_.run_once();
  EXPECT_EQ(answers[0]->value(), "done");
  while (workers_.running() > 0) std::this_thread::yield();
  // An answer can arrive while its worker still counts as running. The wait above lets the count
  // fall to 0, without which this call could be refused as well.
  EXPECT_EQ(call(bridge, R"({"command":"test.slow"})").value(), "from worker");
}

TEST(WorkerThreads, AThreadThatCannotBeStartedIsARefusal) {
  // The second argument takes the place of the code that starts a thread, and throws what
  // std::thread throws when the system has no thread to give.
  WorkerThreads workers(4, [](WorkerThreads::Task) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Status started = workers.start([] {});
  ASSERT_FALSE(started.ok());
  EXPECT_TRUE(started.error().starts_with("no thread could be started for it: "))
      << started.error();
  // The place taken for the failed start is given back; otherwise four such failures would use up
  // the bound of 4 for good.
  EXPECT_EQ(workers.running(), 0u);
}

TEST_F(BridgeTest, RestartAndCloseUseTheShell) {
  Bridge bridge = make_bridge();
  const std::uint32_t rid = services_.table.add(std::make_shared<Resource>());
  EXPECT_TRUE(
      call(bridge, R"({"command":"resources.close","args":{"rid":)" + std::to_string(rid) + "}}")
          .ok());
  // Closing removed the table's entry, so the id leads to nothing now.
  EXPECT_EQ(services_.table.get(rid), nullptr);
  // An id past the handles' range is not taken modulo 2^32 for another handle.
  const std::uint32_t kept = services_.table.add(std::make_shared<Resource>());
  // Cut to 32 bits this number equals kept. With kept at 5 it would be 4294967301, and a narrowing
  // conversion would close handle 5.
  const std::uint64_t wrapped = (std::uint64_t{1} << 32) + kept;
  EXPECT_FALSE(call(bridge, R"({"command":"resources.close","args":{"rid":)" +
                                std::to_string(wrapped) + "}}")
                   .ok());
  EXPECT_NE(services_.table.get(kept), nullptr);
  EXPECT_TRUE(call(bridge, R"({"command":"process.restart"})").ok());
  EXPECT_TRUE(services_.restart_requested);
}

// Deep or huge input is answered with an error, never parsed or copied:
// 20,000 nested arrays used to recurse on the UI thread and never answer.
TEST_F(BridgeTest, DeepAndOversizedCallsAreAnsweredWithAnError) {
  Bridge bridge = make_bridge();
  // The token is written in by hand, because with_token would parse and copy the message before
  // the bridge saw it. The message object and the args object add two levels to depth.
  auto nested = [](std::size_t depth, const char* open, const char* close) {
    std::string args;
    for (std::size_t i = 0; i < depth; ++i) args += open;
    for (std::size_t i = 0; i < depth; ++i) args += close;
    return R"({"token":")" + std::string(kToken) + R"(","command":"test.echo","args":{"a":)" +
           args + "}}";
  };
  struct Case {
    std::string message;
    std::string error;  // empty: answered with the echo
  };
  // As long as the limit by itself, so the JSON around it takes the message past the limit.
  const std::string padding(kMaxBridgeMessageBytes, 'x');
  // With the outer two levels, kMaxBridgeNesting arrays are two too deep, and two fewer land
  // exactly on the limit and pass. The text case also has an escaped quote before its last
  // brackets: a scan that took it for the end of the string would count them as nesting.
  const Case cases[] = {
      {nested(20000, "[", "]"), arguments_too_deep_text()},
      {nested(kMaxBridgeNesting, "[", "]"), arguments_too_deep_text()},  // plus the outer two
      {nested(kMaxBridgeNesting - 2, "[", "]"), ""},
      // Brackets inside strings are text, not nesting.
      {R"({"token":")" + std::string(kToken) + R"(","command":"test.echo","args":{"a":")" +
           std::string(100, '[') + R"(\"[["}})",
       ""},
      {R"({"token":")" + std::string(kToken) + R"(","command":"test.echo","args":{"a":")" +
           padding + R"("}})",
       message_too_large_text()},
  };
  for (const Case& c : cases) {
    const Result<Json> answer = send(bridge, c.message);
    if (c.error.empty()) {
      // Only the first 200 characters are shown, since some of these messages are very long.
      EXPECT_TRUE(answer.ok()) << c.message.substr(0, 200);
    } else {
      ASSERT_FALSE(answer.ok()) << c.message.substr(0, 200);
      EXPECT_EQ(answer.error(), c.error);
    }
  }
}

TEST(LeadingCallId, ReadsOnlyANumberAtTheStart) {
  // The digits may be followed by a comma, as here, or by the closing brace, as in the next case.
  EXPECT_EQ(leading_call_id(R"({"id":42,"token":"t"})"), 42u);
  EXPECT_EQ(leading_call_id(R"({"id":7})"), 7u);
  // In order: the id is not first, is a string, has nothing after its digits and so may be cut
  // short, has no digits, follows a space, or the message is empty.
  for (const char* message : {R"({"token":"t","id":42})", R"({"id":"42"})", R"({"id":42)",
                              R"({"id":,})", R"( {"id":1,})", ""}) {
    EXPECT_FALSE(leading_call_id(message).has_value()) << message;
  }
}

TEST(ReplyEnvelope, ValuesAndPlainStringErrors) {
  EXPECT_EQ(reply_envelope(Result<Json>(Json{{"a", 1}})), R"({"ok":true,"value":{"a":1}})");
  // A null result still has its "value" member, so the page can tell it from a reply with no
  // value.
  EXPECT_EQ(reply_envelope(Result<Json>(Json(nullptr))), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(Result<Json>(Err("写入失败"))), R"({"ok":false,"error":"写入失败"})");
  // Bytes that are not UTF-8 still give valid JSON.
  EXPECT_EQ(Json::parse(reply_envelope(Result<Json>(Err("bad \xff byte"))))["ok"], false);
}

TEST(ChannelArgument, ReadsTheChannelId) {
  EXPECT_EQ(channel_id(Json::parse(R"({"__channel__":7})")), 7u);
  // A string of digits is not converted to a number.
  EXPECT_FALSE(channel_id(Json::parse(R"({"__channel__":"7"})")).has_value());
  // A value that is not an object gives no id, and no exception either.
  EXPECT_FALSE(channel_id(Json(7)).has_value());
}

}  // namespace
}  // namespace keyloom::shell
