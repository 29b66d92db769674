// Where the OpenCode configuration file lives for the current user, and how
// its path is shown. Resolved anew by every command; nothing is created here.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/system/environment.h"

namespace keyloom::opencode {

struct ConfigLocation {
  std::filesystem::path dir;   // the configuration directory
  std::filesystem::path home;  // the home directory, for display paths
};

// $XDG_CONFIG_HOME/opencode when that is an absolute path, else
// ~/.config/opencode. Fails with "找不到用户目录：{}" when there is no home
// directory, whatever the variable holds.
Result<ConfigLocation> resolve_config_dir(Environment& env);

std::filesystem::path config_file_path(const std::filesystem::path& dir);

// "~" + separator + the rest when `path` lies under `home` (compared component
// by component), else the whole path; as text.
std::string display_path(const std::filesystem::path& home, const std::filesystem::path& path);

}  // namespace keyloom::opencode
