// How this system's terminal finds a command by name, for finding the
// user's own OpenCode: the separator of PATH's folders, the file names a
// command may have, and where npm puts the commands it installs globally.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/environment.h"

namespace keyloom {

// ':' on POSIX, ';' on Windows.
char path_list_separator();

// The file names `command` may have in a folder, in the order a terminal
// tries them: the name itself; on Windows "name.exe", then "name.cmd" (npm's
// launcher script).
std::vector<std::string> command_file_names(std::string_view command);

// The folder under npm's global prefix that holds its commands: prefix/bin,
// or on Windows the prefix itself.
std::filesystem::path npm_command_folder(const std::filesystem::path& prefix);

// npm's global prefix when nothing configures it and it is not on PATH
// already: nothing on POSIX (/usr/local/bin is), %APPDATA%\npm on Windows.
std::optional<std::filesystem::path> npm_default_prefix(Environment& env);

}  // namespace keyloom
