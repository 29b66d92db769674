// keyloom-cli-check-e2e: keyloom-cli-check for the tests, asking a loopback
// relay: it alone reads the relay origin and a CA to trust from the
// environment (KEYLOOM_TEST_RELAY_ORIGIN, KEYLOOM_TEST_CA_FILE).
#include <cstdlib>

#include "cli/key_check_command.h"
#include "cli/terminal.h"
#include "config/build_settings.h"
#include "platform/processes/command_line.h"
#include "relay/key_check.h"

int main(int argc, char** argv) {
  keyloom::cli::prepare_console_output();
  keyloom::relay::RelayCheckOptions relay;
  relay.origin = std::string(keyloom::build::kRelayOrigin);
  if (const char* origin = std::getenv("KEYLOOM_TEST_RELAY_ORIGIN"); origin && *origin) {
    relay.origin = origin;
  }
  if (const char* ca = std::getenv("KEYLOOM_TEST_CA_FILE"); ca && *ca) relay.ca_file = ca;
  return keyloom::cli::run_check_main(keyloom::command_line_arguments(argc, argv), relay);
}
