// keyloom-cli-update: the `update` subcommands of keyloom-cli, which starts
// this program for them with the arguments after "update".
#include "cli/cli.h"
#include "cli/terminal.h"
#include "cli/update_group.h"
#include "platform/processes/command_line.h"

int main(int argc, char** argv) {
  keyloom::cli::prepare_console_output();
  return keyloom::cli::run_update_main(keyloom::command_line_arguments(argc, argv));
}
