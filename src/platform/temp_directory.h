// Where a file may be written for another program to read: the system's
// temporary directory.
#pragma once

#include <filesystem>

namespace keyloom {

// The directory the system names (TMPDIR on POSIX, TMP/TEMP on Windows);
// "/tmp" when it names none that exists.
std::filesystem::path temp_directory();

}  // namespace keyloom
