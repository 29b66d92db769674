// Where a windowed program, which has no console, keeps its log: on Windows
// %LOCALAPPDATA%\<identifier>\logs (beside the web view's own data), on
// Linux $XDG_STATE_HOME/<identifier>/logs, by default
// ~/.local/state/<identifier>/logs. Only says where; nothing is made here.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/system/environment.h"

namespace keyloom {

Result<std::filesystem::path> log_folder(Environment& env, std::string_view identifier);

}  // namespace keyloom
