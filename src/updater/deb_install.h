// Installing a downloaded Debian package: the package tool, run as root
// through the desktop's privilege prompt, resolves the package's dependencies
// and installs it in one transaction, so a refusal at any point leaves the
// installed program as it was. Pure functions: the command and the reading of
// its outcome.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes/run_program.h"

namespace keyloom::updater {

// Fixed absolute paths: never found through PATH, which the user's session
// (or anything that can change its environment) controls.
inline constexpr std::string_view kPrivilegeTool = "/usr/bin/pkexec";
inline constexpr std::string_view kPackageTool = "/usr/bin/apt-get";

// How much of the tool's output is kept for the failure text.
inline constexpr std::size_t kPackageToolOutputLimit = std::size_t{64} * 1024;

// The same for every install mode: the privilege prompt is the one window
// the user sees, and "-y" keeps apt from asking anything after it.
// The arguments after the privilege tool's own path:
// {package_tool, "install", "-y", package}. apt reads a word as a file only
// when it starts with "/" or "./", and the privilege tool starts it in root's
// home, so a package path that is not absolute is refused here.
std::optional<std::vector<std::string>> deb_install_arguments(std::string_view package_tool,
                                                              std::string_view package_path);

// Why the installation failed, from the privilege tool's outcome; nothing
// when it succeeded. The prompt's own refusals (126: dismissed, 127: not
// authorised) and the package tool's errors ("E: ..." lines) are told apart.
std::optional<std::string> deb_install_failure(const ProgramOutcome& outcome,
                                               std::string_view package_tool);

}  // namespace keyloom::updater
