// The backup family of the configuration file, "{name}.lumox-{stamp}.bak"
// beside it, and pruning it to the five newest; the same pruning keeps the
// kept copies ("{name}.lumox-{stamp}.kept", kept_copy.h) few.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "opencode/engine.h"
#include "opencode/lumox_names.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

inline constexpr std::size_t kBackupsKept = 5;

// Whether a directory entry's name belongs to the backups of `config_file`:
// valid text beginning with "{name}.lumox-" and ending with ".bak".
inline bool is_backup_of(const std::filesystem::path& config_file,
                         const std::filesystem::path& entry_name) {
  return in_family(config_file, entry_name, kBackupSuffix);
}

// The entries of `config_file`'s family ending in `suffix` (in_family) as
// listed, oldest first; equal times in path order. Fails only when the
// directory cannot be listed.
std::error_code family_entries(FileSystem& fs, const std::filesystem::path& config_file,
                               std::string_view suffix, std::vector<DirEntry>* out);

// The backups of `config_file`, as family_entries.
std::error_code backup_family(FileSystem& fs, const std::filesystem::path& config_file,
                              std::vector<DirEntry>* out);

// Which members of a family are deleted: all but the `kept` newest (by the
// entries' own modification times). With `distinct`, a member whose bytes
// equal a newer kept one's goes too and does not count. Never fails: what
// cannot be listed or deleted stays, and a member that cannot be read counts
// as distinct. The members in `spared` count as the newest whatever their
// times: the one written a moment ago (after the clock was set back it would
// otherwise be the oldest and go, and with it the only copy of the content
// about to be replaced), and the one a restore is putting back.
struct Pruning {
  std::string_view suffix;
  std::size_t kept;
  bool distinct;
};
void prune_family(const Context& ctx, const std::filesystem::path& config_file,
                  const Pruning& pruning, const std::vector<std::filesystem::path>& spared);

// Deletes all but the five newest backups, as prune_family.
void prune_backups(const Context& ctx, const std::filesystem::path& config_file,
                   const std::vector<std::filesystem::path>& spared = {});

}  // namespace keyloom::opencode
