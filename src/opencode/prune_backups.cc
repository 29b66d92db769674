/*
 * Lists a configuration file's backups oldest first and deletes from the front until kBackupsKept
 * remain, with the spared ones moved to the end so that deletion reaches them last.
 */
#include "opencode/prune_backups.h"

#include <algorithm>

namespace keyloom::opencode {

using std::filesystem::path;

std::error_code backup_family(FileSystem& fs, const path& config_file, std::vector<DirEntry>* out) {
  std::vector<DirEntry> entries;
  if (std::error_code ec = fs.list_directory(config_file.parent_path(), &entries)) return ec;
  std::erase_if(entries,
                [&](const DirEntry& e) { return !is_backup_of(config_file, e.path.filename()); });
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    if (a.mtime != b.mtime) return a.mtime < b.mtime;
    return a.path.compare(b.path) < 0;
  });
  *out = std::move(entries);
  return {};
}

void prune_backups(const Context& ctx, const path& config_file, const std::vector<path>& spared) {
  if (config_file.parent_path().empty()) return;
  std::vector<DirEntry> family;
  if (backup_family(ctx.fs, config_file, &family)) return;
  // Stable, so the entries that are not spared stay oldest first for the loop below.
  std::stable_partition(family.begin(), family.end(), [&](const DirEntry& e) {
    return std::find(spared.begin(), spared.end(), e.path) == spared.end();
  });
  // With seven backups, indexes 0 and 1 are removed. Adding on the left avoids the unsigned wrap
  // that size() - kBackupsKept would have for a shorter family.
  for (std::size_t i = 0; i + kBackupsKept < family.size(); ++i) {
    (void)ctx.fs.remove(family[i].path);  // a failure still counts as removed
  }
}

}  // namespace keyloom::opencode
