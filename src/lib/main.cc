// The process entry of the shipped program: answers --version and --help
// without a display, else names the main thread and hands over to run.
#include "lib/run.h"

int main(int argc, char** argv) { return keyloom::lib::program_main(argc, argv, {}); }
