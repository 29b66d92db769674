// The running program as the system started it: its arguments and the file
// it runs from. The update facility hands both to the installer, so that the
// new version starts the way the old one was started.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace keyloom {

// The program's command line as it was started, the program path first.
std::vector<std::string> own_command_line();

// Where the running program's file is installed; empty when the system does
// not say. Still the installed path after a package has replaced the file.
std::filesystem::path own_executable();

}  // namespace keyloom
