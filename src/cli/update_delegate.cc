// `keyloom-cli update ...` hands its words to keyloom-cli-update (see
// update_commands.cc for why the updater lives in its own program).
#include "cli/cli.h"
#include "cli/sibling.h"
#include "cli/update_group.h"

namespace keyloom::cli {

int run_update(const Subcommand& self, const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return print_help(self);
  return run_sibling(kUpdateProgram, args);
}

}  // namespace keyloom::cli
