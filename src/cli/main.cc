// keyloom-cli's entry point; everything else is in cli.cc.
#include "cli/cli.h"
#include "platform/processes/command_line.h"

int main(int argc, char** argv) {
  return keyloom::cli::run(keyloom::command_line_arguments(argc, argv));
}
