// Builds the application settings on a short-lived thread with an 8 MiB
// stack and waits for it.
#pragma once

#include <functional>

#include "base/result.h"
#include "shell/shell_settings.h"

namespace keyloom::lib {

using SettingsBuilder = std::function<Result<shell::ShellSettings>()>;

inline constexpr std::size_t kSettingsThreadStack = std::size_t{8} << 20;

// Ends the process (abort) when the thread cannot be created.
Result<shell::ShellSettings> build_on_settings_thread(const SettingsBuilder& build);

}  // namespace keyloom::lib
