// Runs another program to its end and keeps what it printed: the package
// tool of an update, which reports why it refused. The program is started
// directly (no shell, no search of PATH), with standard input from the null
// device and standard output and error into one bounded buffer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace keyloom {

struct ProgramOutcome {
  bool exited = true;  // false: ended by a signal
  int status = 0;      // the exit status, or the signal's number
  std::string output;  // the last output_limit bytes of standard output and error
};

// `args` are the arguments after the program's own path. Fails only when the
// program cannot be started; its own failure is in the outcome.
Result<ProgramOutcome> run_and_wait(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, std::size_t output_limit);

}  // namespace keyloom
