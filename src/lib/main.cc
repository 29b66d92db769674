// The process entry: names the main thread and hands over to run.
#include <pthread.h>

#include "lib/run.h"

#ifdef KEYLOOM_SANITIZE_GUI
// GTK and WebKit keep one-time allocations until the process ends; the leak
// report of a sanitizer build would list them on every exit.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main() {
  pthread_setname_np(pthread_self(), "main");
  return keyloom::app::run();
}
