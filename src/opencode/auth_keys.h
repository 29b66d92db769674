// The keys a user saved with `opencode auth login`: OpenCode 1 keeps them in
// $XDG_DATA_HOME/opencode/auth.json (without the variable, or with a relative
// one, ~/.local/share/opencode/auth.json), one member per provider id. A key
// in the configuration's options.apiKey wins over it on both lines, so an
// empty slot's placeholder hides it.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "opencode/engine.h"

namespace keyloom::opencode {

// A small file of a few keys; a larger one is not read.
inline constexpr std::size_t kMaxAuthFileBytes = 64 << 10;

std::filesystem::path auth_file_path(const Context& ctx, const std::filesystem::path& home);

// The provider ids that have a key of type "api" there; none when the file
// is missing, too large or not such a file.
std::set<std::string> auth_key_providers(const Context& ctx, const std::filesystem::path& home);

}  // namespace keyloom::opencode
