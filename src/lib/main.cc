// The process entry: answers --version and --help without a display, else
// names the main thread and hands over to run.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lib/command_line.h"
#include "lib/run.h"
#include "platform/thread.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<keyloom::lib::CommandLineAnswer> answer =
          keyloom::lib::answer_command_line(args)) {
    std::fwrite(answer->text.data(), 1, answer->text.size(), stdout);
    if (std::fflush(stdout) != 0) return 1;
    return answer->status;
  }
  keyloom::name_current_thread("main");
  return keyloom::lib::run();
}
