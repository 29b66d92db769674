// The bounded run of another program: its output and status, the limits on
// time and output, and the process tree ended on every path.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/processes/child_process.h"
#include "test_system.h"

namespace keyloom {
namespace {

using std::chrono::milliseconds;

// The script travels as one argument after -c, so quotes, "&" and loops are left to sh; a test
// sets the folder, variables or output limit on the launch it gets back.
ChildLaunch shell(const std::string& script) {
  ChildLaunch launch;
  launch.program = "/bin/sh";
  launch.args = {"-c", script};
  return launch;
}

// Whether the process is gone (or only a zombie nobody reaped yet), waiting
// up to two seconds for it to go.
bool gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold blanks or ")", so the last ")" is the one that ends
    // it. In "17 (sh) Z 1" it stands at 6, and the state letter two further on, at 8.
    const std::size_t close = text.rfind(')');
    // A stat file that cannot be opened reads as empty text, which counts as gone. The npos check
    // must come before close + 2, which would otherwise wrap round to 1.
    if (text.empty() || (close != std::string::npos && text.substr(close + 2, 1) == "Z"))
      return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

TEST(ChildProcessTest, RunsInTheFolderWithTheVariablesGiven) {
  test_support::TempDir dir;
  ChildLaunch launch = shell("echo \"$KEYLOOM_ASKED\"; pwd; exit 3");
  launch.directory = dir.path();
  launch.variables = {{"KEYLOOM_ASKED", "a b"}};
  Result<ChildOutcome> run = run_child(launch, milliseconds(10000));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stop, ChildProcess::Stop::kExited);
  EXPECT_EQ(run->exit_status, 3);
  // pwd may print the folder with its links resolved, so the expected path is resolved too.
  EXPECT_EQ(run->output, "a b\n" + std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ChildProcessTest, EndsTheWholeTreeAtEveryLimit) {
  struct Case {
    const char* name;
    const char* script;
    std::size_t output_limit;
    ChildProcess::Stop stop;
  } cases[] = {
      // A helper in the background that would outlive its parent.
      {"time limit", "sleep 60 & echo $!; sleep 60", 1024, ChildProcess::Stop::kTimedOut},
      {"output limit", "sleep 60 & echo $!; while :; do echo flood; done", 4096,
       ChildProcess::Stop::kOutputFull},
  };
  for (const auto& c : cases) {
    ChildLaunch launch = shell(c.script);
    launch.output_limit = c.output_limit;
    const auto started = std::chrono::steady_clock::now();
    // Both cases get the same 500 ms: the flood, at six bytes a line, has to pass 4096 bytes
    // before that to stop as kOutputFull.
    Result<ChildOutcome> run = run_child(launch, milliseconds(500));
    ASSERT_TRUE(run.ok()) << c.name << ": " << run.error();
    EXPECT_EQ(run->stop, c.stop) << c.name;
    EXPECT_FALSE(run->exit_status.has_value()) << c.name;
    EXPECT_LE(run->output.size(), c.output_limit) << c.name;
    // Half the length of the sleeps, so a run that waited for them to end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.name;
    // The helper's pid is the first line, and stol stops at its newline whatever flood follows.
    const pid_t helper = static_cast<pid_t>(std::stol(run->output));
    EXPECT_TRUE(gone(helper)) << c.name << ": the helper " << helper << " still runs";
  }
}

TEST(ChildProcessTest, StopsReadingAtWhatTheCallerWaitsFor) {
  pid_t helper = 0;
  {
    // The pid is echoed before "listening", so it is already in the output once the match stops
    // the reading.
    Result<std::unique_ptr<ChildProcess>> child =
        ChildProcess::start(shell("sleep 60 & echo $!; echo listening; sleep 60"));
    ASSERT_TRUE(child.ok()) << child.error();
    const ChildProcess::Stop stop = (*child)->read_until(
        [](std::string_view out) { return out.find("listening\n") != std::string_view::npos; },
        std::chrono::steady_clock::now() + std::chrono::seconds(30));
    EXPECT_EQ(stop, ChildProcess::Stop::kMatched);
    helper = static_cast<pid_t>(std::stol((*child)->output()));
  }  // the destructor ends the tree
  EXPECT_TRUE(gone(helper));
}

TEST(ChildProcessTest, SaysWhyAProgramDoesNotStart) {
  ChildLaunch launch;
  launch.program = "/nonexistent/opencode";
  Result<ChildOutcome> run = run_child(launch, milliseconds(1000));
  ASSERT_FALSE(run.ok());
  EXPECT_NE(run.error().find("/nonexistent/opencode"), std::string::npos) << run.error();
}

}  // namespace
}  // namespace keyloom
