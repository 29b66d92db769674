// `keyloom-cli check ...` hands its words to keyloom-cli-check (see
// key_check_command.h for why the relay check lives in its own program).
#include "cli/cli.h"
#include "cli/key_check_command.h"
#include "cli/sibling.h"

namespace keyloom::cli {

int run_check(const Subcommand& self, const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return print_help(self);
  return run_sibling(kCheckProgram, args);
}

}  // namespace keyloom::cli
