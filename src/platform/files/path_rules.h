// How this platform reads and compares paths where std::filesystem does not
// say it the way the system does: MinGW's library calls a share
// (\\server\share\...) or a device path (\\?\C:\...) relative, and compares
// paths as text, while Windows compares names without letter case.
#pragma once

#include <filesystem>

#include "platform/files/file_system.h"

namespace keyloom {

// Whether `p` names the same place from any working directory: on POSIX when
// it begins with "/"; on Windows a drive with a root (C:\x), a share
// (\\server\share, \\server\share\x) or a device path (\\?\..., \\.\...).
// "C:x" and "\x" depend on the current drive's directory: relative.
bool is_absolute_path(const std::filesystem::path& p);

// How many characters of an absolute path name its volume and root ("/";
// "C:\", "\\server\share\", "\\?\C:\"), separator included when there is
// one; 0 for a relative path.
std::size_t root_size(const std::filesystem::path& p);

// Whether two path components are the same name to the file system: byte for byte on POSIX, without
// regard to letter case on Windows, as NTFS compares names.
bool same_name(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `a` and `b` name the same place: both resolved by the file system
// (links, short names, letter case), then compared with same_name component
// by component. A side that cannot be resolved (it does not exist, say) is
// compared as it is written, with "." and ".." taken lexically.
bool same_location(FileSystem& fs, const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace keyloom
