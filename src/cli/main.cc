// keyloom-cli's entry point; everything else is in cli.cc.
#include "cli/cli.h"

int main(int argc, char** argv) { return keyloom::cli::run(argc, argv); }
