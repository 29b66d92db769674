// The output helpers every subcommand shares (see cli.h).
#include <iostream>

#include "cli/cli.h"
#include "cli/exit_codes.h"

namespace keyloom::cli {

int print_help(const Subcommand& command) {
  std::cout << command.help;
  return kExitOk;
}

int usage_error(const Subcommand& command, std::string_view message) {
  std::cerr << "keyloom-cli " << command.name << "：" << message << "\n\n" << command.help;
  return kExitUsage;
}

int failure(std::string_view message) {
  std::cerr << message << "\n";
  return kExitFailure;
}

void print_json(const nlohmann::ordered_json& value) {
  std::cout << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace keyloom::cli
