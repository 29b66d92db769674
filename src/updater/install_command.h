// The installer's command line, as pure functions of the settings and the
// program's own arguments. Each returned argument is already written as it
// must appear in a Windows command line; the command line is the list joined
// by single blanks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/settings.h"

namespace keyloom::updater {

// One argument quoted by the Microsoft C run-time convention, with "/" also
// forcing quotes so that NSIS never reads a program argument as its switch.
std::string quote_windows_argument(std::string_view arg);

// Whether NSIS's own reader of the command line would take something in
// `text` (a part of a command line that starts where an argument may) for
// one of its switches: "/S", "/NCRC", or " /D=", which sets the folder to
// install into. That reader knows quotes but no escapes, so an argument
// quoted for the C run-time can still hide one.
bool nsis_reads_a_switch(std::string_view text);

// NSIS: the mode's switch, "/UPDATE", with restart "/R" (not in kBasicUi) and
// "/ARGS" followed by the quoted program arguments; then the installer args.
// Fails when NSIS would read a switch in the program arguments.
Result<std::vector<std::string>> nsis_arguments(InstallMode mode, bool restart,
                                                const std::vector<std::string>& program_args,
                                                const std::vector<std::string>& installer_args);

// msiexec: SYSTEMROOT\System32\msiexec.exe, or msiexec.exe without SYSTEMROOT.
std::string msi_command(const std::optional<std::string>& system_root);

// One program argument as written inside LAUNCHAPPARGS="...".
std::string msi_launch_argument(std::string_view arg);

// "/i", the quoted package path, the mode's switch, "/promptrestart", the
// installer args, and with restart AUTOLAUNCHAPP=True and LAUNCHAPPARGS.
std::vector<std::string> msi_arguments(InstallMode mode, bool restart,
                                       std::string_view package_path,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args);

std::string join_command_line(const std::vector<std::string>& args);

}  // namespace keyloom::updater
