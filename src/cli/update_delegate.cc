// `keyloom-cli update ...`: verify runs here; check is handed to
// keyloom-cli-update (see update_commands.cc for why it lives apart).
#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/sibling.h"
#include "cli/update_group.h"

namespace keyloom::cli {

int run_update(const Subcommand& self, const std::vector<std::string>& args) {
  if (args.empty()) return usage_error(self, missing_update_subcommand());
  if (args[0] == "--help" || args[0] == "-h") return print_help(self);
  if (args[0] == "verify") {
    static const Subcommand verify{"update verify", run_verify, kUpdateVerifySummary, kVerifyHelp};
    return run_verify(verify, std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args[0] != "check") return usage_error(self, unknown_update_subcommand());
  return run_sibling(kUpdateProgram, args);
}

}  // namespace keyloom::cli
