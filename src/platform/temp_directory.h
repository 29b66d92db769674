// Where a file may be written for another program to read: the system's
// temporary directory.
#pragma once

#include <filesystem>

namespace keyloom {

// The directory the environment names (TMPDIR and its kin; TMP or TEMP on
// Windows), as std::filesystem::temp_directory_path reads it;
// "/tmp" when it names none that exists.
std::filesystem::path temp_directory();

}  // namespace keyloom
