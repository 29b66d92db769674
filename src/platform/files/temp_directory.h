// Where a file may be written for another program to read: the system's
// temporary directory.
#pragma once

#include <filesystem>

namespace keyloom {

// POSIX: the directory the environment names (TMPDIR and its kin), as
// std::filesystem::temp_directory_path reads it; "/tmp" when it names none
// that exists. Windows: what TMP or TEMP name (GetTempPath2W, GetTempPathW)
// when that is an existing folder and no drive's or share's root, else the
// profile's own %LOCALAPPDATA%\Temp; never "\tmp" of the current drive,
// which any local user can make.
std::filesystem::path temp_directory();

}  // namespace keyloom
