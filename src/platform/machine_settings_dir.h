// The folder where an administrator puts OpenCode settings that every user
// of the machine gets and none can override: OpenCode reads opencode.json and
// opencode.jsonc there after every other layer. Its place depends on the
// operating system; the engine asks here instead of knowing it.
#pragma once

#include <filesystem>

#include "platform/environment.h"

namespace keyloom {

std::filesystem::path opencode_managed_dir(Environment& env);

}  // namespace keyloom
