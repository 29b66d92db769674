// The bounded run under Windows: cmd.exe as the program (its own command
// line is not ours to quote, so the scripts hold no user text).
#include <gtest/gtest.h>

#include <chrono>

#include "platform/processes/child_process.h"

namespace keyloom {
namespace {

using std::chrono::milliseconds;

// Only the program and its arguments are set, so each test adds the variables or folder it needs.
// With /c, cmd.exe runs the script and then ends.
ChildLaunch cmd(const std::string& script) {
  ChildLaunch launch;
  launch.program = L"C:\\windows\\system32\\cmd.exe";
  launch.args = {"/c", script};
  return launch;
}

TEST(ChildProcessTest, RunsWithTheVariablesGiven) {
  // echo prints everything up to the &, so there is no space before it. The status 3 can only come
  // from exit /b, as a plain success would give 0.
  ChildLaunch launch = cmd("echo %KEYLOOM_ASKED%& exit /b 3");
  launch.variables = {{"KEYLOOM_ASKED", "a b"}};
  launch.directory = L"C:\\windows";
  Result<ChildOutcome> run = run_child(launch, milliseconds(30000));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stop, ChildProcess::Stop::kExited);
  EXPECT_EQ(run->exit_status, 3);
  EXPECT_NE(run->output.find("a b"), std::string::npos) << run->output;
}

TEST(ChildProcessTest, EndsTheTreeAtTheTimeLimit) {
  const auto started = std::chrono::steady_clock::now();
  // ping sends 60 requests about a second apart, so it would run for nearly a minute as a child of
  // cmd.exe.
  Result<ChildOutcome> run = run_child(cmd("ping -n 60 127.0.0.1 >nul"), milliseconds(1000));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stop, ChildProcess::Stop::kTimedOut);
  EXPECT_FALSE(run->exit_status.has_value());
  // 20 seconds leaves a slow machine room past the 1 second limit, yet is far below ping's own
  // running time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(ChildProcessTest, SaysWhyAProgramDoesNotStart) {
  ChildLaunch launch;
  launch.program = L"C:\\nonexistent\\opencode.exe";
  Result<ChildOutcome> run = run_child(launch, milliseconds(1000));
  ASSERT_FALSE(run.ok());
  EXPECT_NE(run.error().find("opencode.exe"), std::string::npos) << run.error();
}

}  // namespace
}  // namespace keyloom
