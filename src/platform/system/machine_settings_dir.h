// The folder where an administrator puts settings that every user of the
// machine gets: /etc on Linux, ProgramData on Windows. Programs keep theirs
// in a folder of their own name inside it.
#pragma once

#include <filesystem>

#include "platform/system/environment.h"

namespace keyloom {

std::filesystem::path machine_settings_dir(Environment& env);

}  // namespace keyloom
