// The process entry of the shipped program: answers --version and --help
// without a display, else names the main thread and hands over to run.
#include "lib/run.h"

#ifdef KEYLOOM_SANITIZE_GUI
// GTK and WebKit keep one-time allocations until the process ends; the leak
// report of a sanitizer build would list them on every exit.
// The sanitizer runtime looks this hook up by its reserved name.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
  return "detect_leaks=0";
}
#endif

int main(int argc, char** argv) { return keyloom::lib::program_main(argc, argv, {}); }
