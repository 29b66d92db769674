/*
 * Runs the settings builder on its own thread and moves its result back to the caller.
 */
#include "lib/settings_thread.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/processes/thread.h"

namespace keyloom::lib {

Result<shell::ShellSettings> build_on_settings_thread(const SettingsBuilder& build) {
  // Starts empty because the value is made on the other thread, which writes to this local by
  // reference and so must finish before it is read.
  std::optional<Result<shell::ShellSettings>> result;
  if (!run_on_thread_with_stack(kSettingsThreadStack, [&] { result.emplace(build()); })) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  return std::move(*result);
}

}  // namespace keyloom::lib
