// keyloom-cli-check: the `check` subcommand of keyloom-cli, which starts this
// program for it with the arguments after "check". It asks only the relay the
// program was built for.
#include "cli/key_check_command.h"
#include "cli/terminal.h"
#include "config/build_settings.h"
#include "platform/processes/command_line.h"
#include "relay/key_check.h"

int main(int argc, char** argv) {
  keyloom::cli::prepare_console_output();
  keyloom::relay::RelayCheckOptions relay;
  relay.origin = std::string(keyloom::build::kRelayOrigin);
  return keyloom::cli::run_check_main(keyloom::command_line_arguments(argc, argv), relay);
}
