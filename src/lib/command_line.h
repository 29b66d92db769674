// The desktop program's own arguments. It opens its window whatever it is
// given (the arguments are handed back to the installer on an update), except
// that "--version" or "--help" ("-h") as the first argument is answered on
// standard output, without a display and without opening the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace keyloom::lib {

struct CommandLineAnswer {
  int status = 0;
  std::string text;  // for standard output
};

// Nothing when the window should open.
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& args);

}  // namespace keyloom::lib
