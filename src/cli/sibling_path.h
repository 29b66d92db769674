// Where keyloom-cli finds the programs it ships with. Installed on Linux, they
// are in ../libexec/keyloom/ from keyloom-cli's own directory (bin/); in the
// build tree, or an installation that keeps everything in one folder, they
// are beside it. The first candidate that exists is the one started. Windows
// installs everything into one folder, and the folder above it
// (%LOCALAPPDATA%\Programs) is open to other programs of the user: there
// only the folder of keyloom-cli.exe itself is looked in.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace keyloom::cli {

enum class SiblingLayout { kLibexecThenBeside, kBesideOnly };

// This platform's layout (sibling-posix.cc, sibling-win32.cc).
extern const SiblingLayout kSiblingLayout;

std::vector<std::filesystem::path> sibling_candidates(const std::filesystem::path& own_dir,
                                                      std::string_view file_name,
                                                      SiblingLayout layout = kSiblingLayout);

}  // namespace keyloom::cli
