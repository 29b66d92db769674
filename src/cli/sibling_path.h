// Where keyloom-cli finds the programs it ships with. Installed, they are in
// ../libexec/keyloom/ from keyloom-cli's own directory (bin/); in the build
// tree, or an installation that keeps everything in one folder, they are
// beside it. The first candidate that exists is the one started.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace keyloom::cli {

std::vector<std::filesystem::path> sibling_candidates(const std::filesystem::path& own_dir,
                                                      std::string_view file_name);

}  // namespace keyloom::cli
