// The names of the files Keyloom makes beside the configuration file, in one
// place: backups "{name}.lumox-{stamp}.bak", kept copies
// "{name}.lumox-{stamp}.kept" (both with "-2", "-3", ... before the suffix
// when a name is taken) and temporary files
// ".{target}.lumox-{pid}-{nanoseconds}.tmp". The leading "." keeps a
// temporary file out of every family.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/wall_time.h"

namespace keyloom::opencode {

inline constexpr std::string_view kBackupSuffix = ".bak";
inline constexpr std::string_view kKeptSuffix = ".kept";

// "{name}.lumox-{stamp}{suffix}", or with counter >= 2 "{name}.lumox-{stamp}-{counter}{suffix}".
std::string family_name(const std::filesystem::path& config_file, std::string_view stamp,
                        std::uint64_t counter, std::string_view suffix);

// Whether an entry's name is valid text beginning with "{name}.lumox-" and
// ending with `suffix`: the backups (".bak") or kept copies (".kept") of the file.
bool in_family(const std::filesystem::path& config_file, const std::filesystem::path& entry_name,
               std::string_view suffix);

// ".{name}.lumox-{pid}-{nanoseconds}.tmp"; the nanoseconds are those of the
// second, 0 before 1970.
std::string temporary_name(const std::filesystem::path& target, std::uint32_t pid, WallTime now);

// When an entry is a temporary file Keyloom made for `file` itself or for one
// of its backups or kept copies, ".{name}.lumox-" ... ".lumox-{pid}-{digits}.tmp",
// the pid of the process that made it; else nothing.
std::optional<std::uint32_t> temporary_writer(const std::filesystem::path& file,
                                              const std::filesystem::path& entry_name);

}  // namespace keyloom::opencode
