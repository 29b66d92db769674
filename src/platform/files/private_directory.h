// A new directory that only the current user can open: where an update's
// installer waits to be started, which another local user must not replace.
#pragma once

#include <filesystem>
#include <system_error>

namespace keyloom {

// Creates `dir` (its parent must exist); fails when any entry of that name
// exists (is_already_exists() then holds), so a directory is never reused.
// POSIX: mode 0700. Windows: a protected ACL granting the current user alone
// full control, inherited by what is made inside, instead of the parent's.
std::error_code create_private_directory(const std::filesystem::path& dir);

}  // namespace keyloom
