/*
 * Family listing picks the files beside the configuration file whose names match a suffix and puts
 * them in age order. Pruning takes that list, moves the spared members to the front, walks it once
 * and deletes whatever finds no place. The order set while listing therefore decides which files
 * are deleted.
 */
#include "opencode/prune_backups.h"

#include <algorithm>
#include <string>

namespace keyloom::opencode {

using std::filesystem::path;

std::error_code family_entries(FileSystem& fs, const path& config_file, std::string_view suffix,
                               std::vector<DirEntry>* out) {
  std::vector<DirEntry> entries;
  if (std::error_code ec = fs.list_directory(config_file.parent_path(), &entries)) return ec;
  std::erase_if(entries, [&](const DirEntry& e) {
    return !in_family(config_file, e.path.filename(), suffix);
  });
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    if (a.mtime != b.mtime) return a.mtime < b.mtime;
    return a.path.compare(b.path) < 0;
  });
  *out = std::move(entries);
  return {};
}

std::error_code backup_family(FileSystem& fs, const path& config_file, std::vector<DirEntry>* out) {
  return family_entries(fs, config_file, kBackupSuffix, out);
}

void prune_family(const Context& ctx, const path& config_file, const Pruning& pruning,
                  const std::vector<path>& spared) {
  if (config_file.parent_path().empty()) return;
  std::vector<DirEntry> family;
  if (family_entries(ctx.fs, config_file, pruning.suffix, &family)) return;
  // Each part stays oldest first, so reversing gives the spared members and then the rest from
  // newest to oldest. With b1 to b7 by age, five places and b1 spared, the walk is b1, b7, b6, b5,
  // b4, b3, b2, and the last two are deleted.
  std::stable_partition(family.begin(), family.end(), [&](const DirEntry& e) {
    return std::find(spared.begin(), spared.end(), e.path) == spared.end();
  });
  // Newest first, the spared ones at the front: they are always among the kept.
  std::reverse(family.begin(), family.end());
  std::vector<std::string> kept_bytes;
  std::size_t kept = 0;
  for (const DirEntry& e : family) {
    const bool is_spared = std::find(spared.begin(), spared.end(), e.path) != spared.end();
    std::string bytes;
    // read_file returns an error code, so the negation means success; without `distinct` no file
    // is read and none counts as a copy.
    const bool readable = pruning.distinct && !ctx.fs.read_file(e.path, &bytes);
    const bool copy =
        readable && std::find(kept_bytes.begin(), kept_bytes.end(), bytes) != kept_bytes.end();
    if (is_spared || (kept < pruning.kept && !copy)) {
      ++kept;
      if (readable && !copy) kept_bytes.push_back(std::move(bytes));
      continue;
    }
    (void)ctx.fs.remove(e.path);  // a failure still counts as removed
  }
}

void prune_backups(const Context& ctx, const path& config_file, const std::vector<path>& spared) {
  prune_family(ctx, config_file, {kBackupSuffix, kBackupsKept, false}, spared);
}

}  // namespace keyloom::opencode
