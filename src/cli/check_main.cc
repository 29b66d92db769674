// keyloom-cli-check: the `check` subcommand of keyloom-cli, which starts this
// program for it with the arguments after "check".
#include <cstdlib>

#include "cli/check_command.h"
#include "cli/terminal.h"
#include "config/build_settings.h"
#include "platform/command_line.h"
#include "updater/relay_check.h"

int main(int argc, char** argv) {
  keyloom::cli::prepare_console_output();
  keyloom::updater::RelayCheckOptions relay;
  relay.origin = std::string(keyloom::build::kRelayOrigin);
#ifdef KEYLOOM_E2E
  // The test build alone: a loopback relay and the CA its certificate is
  // from. The shipped program asks only the relay it was built for.
  if (const char* origin = std::getenv("KEYLOOM_TEST_RELAY_ORIGIN"); origin && *origin) {
    relay.origin = origin;
  }
  if (const char* ca = std::getenv("KEYLOOM_TEST_CA_FILE"); ca && *ca) relay.ca_file = ca;
#endif
  return keyloom::cli::run_check_main(keyloom::command_line_arguments(argc, argv), relay);
}
