/*
 * Backups and kept copies are offered as one list, and restoring takes an entry's name, or a path
 * reduced to one, through checks in a fixed order: folder, family, file kind, then bytes. Nothing
 * is written until the whole backup is in memory; write_config_file then does the saving,
 * replacing and pruning. Listing and restoring each resolve the configuration folder afresh and
 * share no state.
 */
#include "opencode/restore_backup.h"

#include <algorithm>
#include <filesystem>

#include "base/path_text.h"
#include "opencode/kept_copy.h"
#include "opencode/location.h"
#include "opencode/messages.h"
#include "opencode/prune_backups.h"
#include "opencode/template.h"
#include "opencode/write_config.h"
#include "platform/files/file_system.h"
#include "platform/files/path_rules.h"
#include "platform/files/utf8_path.h"

namespace keyloom::opencode {

Result<std::vector<BackupInfo>> list_backups(const Context& ctx) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  TRY(location);
  const std::filesystem::path file = config_file_path(location->dir);

  std::vector<DirEntry> family;
  if (std::error_code ec = backup_family(ctx.fs, file, &family)) {
    // A missing folder gives an empty list, while any other listing error is reported, so a folder
    // that cannot be read is not mistaken for one without backups.
    if (is_not_found(ec)) return std::vector<BackupInfo>{};
    return Err(fs_failure(kRead, location->dir, ec));
  }
  std::vector<DirEntry> kept;
  if (std::error_code ec = kept_copies(ctx.fs, file, &kept)) {
    if (is_not_found(ec)) return std::vector<BackupInfo>{};
    return Err(fs_failure(kRead, location->dir, ec));
  }
  std::vector<BackupInfo> out;
  for (auto it = family.rbegin(); it != family.rend(); ++it) {
    out.push_back(BackupInfo{path_text(it->path.filename()), it->mtime, false});
  }
  for (const DirEntry& e : kept)
    out.push_back(BackupInfo{path_text(e.path.filename()), e.mtime, true});
  // Newest first; equal times in reverse name order, as the family is listed.
  std::stable_sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) {
    if (a.mtime != b.mtime) return a.mtime > b.mtime;
    return a.name > b.name;
  });
  return out;
}

Result<RestoreResult> restore_backup(const Context& ctx, std::string_view name_or_path) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  TRY(location);
  const std::filesystem::path file = config_file_path(location->dir);

  // A path must lead into the configuration directory itself; what remains is
  // a plain name, which cannot reach outside it.
  std::string name(name_or_path);
  // On POSIX both tests look for the slash, so a backslash stays part of a plain name; on Windows
  // either character makes it a path.
  const bool is_path =
      name.find('/') != std::string::npos ||
      name.find(static_cast<char>(std::filesystem::path::preferred_separator)) != std::string::npos;
  if (is_path) {
    std::filesystem::path given = path_from_utf8(name_or_path);
    std::optional<std::filesystem::path> cwd = ctx.env.working_directory();
    // Without a working directory a relative path stays relative, and the next test refuses it.
    if (!is_absolute_path(given) && cwd) given = *cwd / given;
    if (!is_absolute_path(given) || !exact_text(given.filename()) ||
        !same_location(ctx.fs, given.parent_path(), location->dir)) {
      return Err(backup_outside_folder(name, path_text(location->dir)));
    }
    name = *exact_text(given.filename());
  }
  // One message serves a name outside both families and a backup that is gone, even one that
  // vanishes between the status call and the read.
  const std::string refusal = no_such_backup(name);
  const std::filesystem::path entry = path_from_utf8(name);
  if (name.empty() || (!is_backup_of(file, entry) && !is_kept_copy_of(file, entry))) {
    return Err(refusal);
  }
  // Built from the resolved folder and the bare name, so the path as typed is not used again.
  const std::filesystem::path source = location->dir / entry;

  // The name alone does not make a backup: a link named like one could lead
  // anywhere (/etc/passwd), and its bytes would become the configuration.
  FileStatus status;
  if (std::error_code ec = ctx.fs.status(source, &status)) {
    if (is_not_found(ec)) return Err(refusal);
    return Err(fs_failure(kRead, source, ec));
  }
  if (status.kind != FileStatus::Kind::kFile) return Err(backup_not_regular(name));
  std::string bytes;
  if (std::error_code ec = ctx.fs.read_file(source, &bytes)) {
    if (is_not_found(ec)) return Err(refusal);
    return Err(fs_failure(kRead, source, ec));
  }

  RestoreResult result;
  result.path = path_text(file);
  result.restored = name;

  // The template's text is its own serialisation.
  const Document tmpl = builtin_template();
  // `source` goes in as the spared path because pruning after the replacement could otherwise
  // delete the backup just restored. When the old file's backup is a different file, the two fill
  // two of the five places and leave three.
  Result<WriteOutcome> written =
      write_config_file(ctx, file, bytes, BuiltConfig{tmpl, template_text()}, source);
  TRY(written);
  result.unchanged = written->unchanged;
  result.backup = std::move(written->backup);
  if (written->own.kept_copy) result.kept_copy = path_text(written->own.kept_copy->filename());
  result.notices = std::move(written->notices);
  return result;
}

}  // namespace keyloom::opencode
