/*
 * Looks only at the first argument: a version or help flag gives a text with status 0, and
 * anything else gives nothing.
 */
#include "lib/command_line.h"

#include "config/build_settings.h"
#include "lib/messages.h"

namespace keyloom::lib {

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& args) {
  // Comes first because front() on an empty vector is undefined.
  if (args.empty()) return std::nullopt;
  const std::string& first = args.front();
  if (first == "--version") {
    return CommandLineAnswer{
        0, std::string(build::kProductName) + " " + std::string(build::kVersion) + "\n"};
  }
  if (first == "--help" || first == "-h") {
    return CommandLineAnswer{0, program_help(build::kProductName)};
  }
  return std::nullopt;
}

}  // namespace keyloom::lib
