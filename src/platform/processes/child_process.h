// Running a program that may hang or flood: a time limit, a bound on what
// is kept of its output, and its whole process tree ended on every path.
// The program is started directly (no shell, no search of PATH) with the
// arguments given, in the folder given, with this process's environment
// plus the variables given; standard input is the null device, standard
// output and error share one pipe. Used to ask the user's OpenCode what it
// resolved: it may start helpers of its own, which must not outlive it.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace keyloom {

struct ChildLaunch {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program's own path
  std::optional<std::filesystem::path> directory;
  // Set on top of this process's environment (an empty value is kept empty).
  std::vector<std::pair<std::string, std::string>> variables;
  std::size_t output_limit = std::size_t{64} * 1024;  // bytes kept; past it the reading stops
};

class ChildProcess {
 public:
  enum class Stop {
    kMatched,     // `until` said so
    kExited,      // the program ended (its status is in exit_status())
    kTimedOut,    // the deadline passed
    kOutputFull,  // output_limit bytes arrived without a match
  };

  // Fails only when the program cannot be started.
  static Result<std::unique_ptr<ChildProcess>> start(const ChildLaunch& launch);

  // Ends the process tree if it still runs.
  virtual ~ChildProcess() = default;

  // Reads output until `until(output)` is true, the program ends, the output
  // is full or `deadline` passes, whichever is first.
  virtual Stop read_until(const std::function<bool(std::string_view)>& until,
                          std::chrono::steady_clock::time_point deadline) = 0;
  virtual const std::string& output() const = 0;
  // The exit status once the program ended by itself; nothing before, or
  // when it was ended by a signal or by end_tree().
  virtual std::optional<int> exit_status() const = 0;
  // Ends the program and every process it started that is still in its
  // group (job object on Windows), then waits for the program.
  virtual void end_tree() = 0;
};

// Runs to the end: reads everything until the program ends or the deadline,
// then ends the tree. The outcome's output is what was kept.
struct ChildOutcome {
  ChildProcess::Stop stop;
  std::optional<int> exit_status;
  std::string output;
};
Result<ChildOutcome> run_child(const ChildLaunch& launch, std::chrono::milliseconds limit);

}  // namespace keyloom
