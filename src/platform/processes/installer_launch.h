// Starts a downloaded installer and returns at once, without waiting for it.
// On Windows through the shell's "open" verb, which also asks for elevation
// when the installer's manifest wants it; elsewhere a direct process start
// that stands in for it, so the installation path runs on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace keyloom {

// `args` are the installer's arguments, each already written as it must
// appear in a Windows command line; `joined_command_line` is the same list
// joined by single blanks. Windows uses the joined text, other platforms pass
// `args` as the argument list of the new process. The error text says why the
// installer could not be started.
Status launch_installer(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::string& joined_command_line);

}  // namespace keyloom
