#include "opencode/write_config.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/path_text.h"
#include "opencode/fingerprint.h"
#include "opencode/kept_copy.h"
#include "opencode/link_target.h"
#include "opencode/make_backup.h"
#include "opencode/messages.h"
#include "opencode/prune_backups.h"
#include "opencode/replace_file.h"
#include "opencode/stray_temporaries.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// After a failed replacement the backup just made stays, unless another
// backup already holds exactly these bytes: then it is a copy of a copy, and
// retrying a write that keeps failing adds nothing to the backups.
void drop_if_duplicate(const Context& ctx, const path& file, const path& backup,
                       std::string_view old_bytes) {
  std::vector<DirEntry> family;
  if (backup_family(ctx.fs, file, &family)) return;
  for (const DirEntry& e : family) {
    std::string other;
    if (e.path == backup || ctx.fs.read_file(e.path, &other) || other != old_bytes) continue;
    (void)ctx.fs.remove(backup);
    return;
  }
}

enum class Swap { kDone, kStartOver };

// The newest backup, when it holds exactly `old_bytes`: applies that ran at
// once all read the same file, and a backup each would let pruning remove
// the older, different ones for copies of one content.
std::optional<path> newest_backup_holding(const Context& ctx, const path& file,
                                          std::string_view old_bytes) {
  std::vector<DirEntry> family;
  if (backup_family(ctx.fs, file, &family) || family.empty()) return std::nullopt;
  std::string newest;
  // Anything longer cannot be the same bytes; so this read is bounded too.
  if (ctx.fs.read_small_file(family.back().path, old_bytes.size(), &newest) || newest != old_bytes)
    return std::nullopt;
  return family.back().path;
}

// The file another program put under the name after it was read, now at
// `replaced`: its bytes kept outside the rotation in a file for the owner
// alone (the other program's file may be readable by anyone), with a notice.
// Bytes equal to those just written lose nothing. Should the bytes not be
// read, the file itself is moved to a kept copy's name, so that it is not lost.
void keep_replaced(const Context& ctx, const path& file, const path& replaced,
                   std::string_view written, std::vector<path>& kept_now,
                   std::vector<std::string>& notices) {
  std::string bytes;
  Result<path> kept = Err("");
  if (!ctx.fs.read_file(replaced, &bytes)) {
    if (bytes == written) {
      (void)ctx.fs.remove(replaced);
      return;
    }
    kept = keep_copy(ctx, file, bytes);
    if (kept.ok()) (void)ctx.fs.remove(replaced);
  }
  if (!kept.ok()) {
    kept = move_to_new_name(
        ctx,
        [&](std::uint64_t counter) {
          path p = file;
          p.replace_filename(family_name(file, backup_stamp(ctx.env), counter, kKeptSuffix));
          return p;
        },
        replaced);
  }
  const std::string name = file_name_or_default(file);
  if (kept.ok()) {
    kept_now.push_back(*kept);
    notices.push_back(changed_meanwhile_kept(name, path_text(kept->filename())));
  } else {
    notices.push_back(changed_meanwhile_not_kept(name, kept.error(), path_text(replaced)));
  }
}

// Puts the synced temporary file in the target's place so that what it
// replaces is the file read (`read`; nothing when there was none).
Result<Swap> swap_in(const Context& ctx, const path& file, const path& temp, const path& target,
                     const std::optional<FileStatus>& read, std::string_view written,
                     std::vector<path>& kept_now, std::vector<std::string>& notices) {
  if (!read) {
    // No file was there: one that appeared meanwhile is never replaced unseen.
    std::error_code ec = ctx.fs.rename_no_replace(temp, target);
    if (!ec) return Swap::kDone;
    (void)ctx.fs.remove(temp);
    if (is_already_exists(ec)) return Swap::kStartOver;
    return Err(fs_failure(kWrite, target, ec));
  }
  std::error_code ec = ctx.fs.exchange(temp, target);
  if (!ec) {
    // `temp` now names the file replaced.
    FileStatus replaced;
    if (!ctx.fs.status(temp, &replaced) && replaced.same_file(*read)) {
      (void)ctx.fs.remove(temp);
    } else {
      keep_replaced(ctx, file, temp, written, kept_now, notices);
    }
    return Swap::kDone;
  }
  if (ec == std::errc::not_supported) {
    FileStatus now;
    if (ctx.fs.status(target, &now) || !now.same_file(*read)) {
      (void)ctx.fs.remove(temp);
      return Swap::kStartOver;
    }
    ec = ctx.fs.rename(temp, target);
    if (!ec) return Swap::kDone;
  }
  (void)ctx.fs.remove(temp);
  return Err(fs_failure(kWrite, target, ec));
}

}  // namespace

Result<WriteOutcome> write_config_file(const Context& ctx, const path& file, std::string_view bytes,
                                       const BuiltConfig& built, const path& spared,
                                       const std::optional<std::string>& shown) {
  TRY_ASSIGN(const path target, follow_links(ctx, file));
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    WriteOutcome outcome;
    std::string old_bytes;
    std::optional<FileStatus> read{FileStatus{}};
    if (std::error_code ec = ctx.fs.read_file(target, &old_bytes, &*read)) {
      if (!is_not_found(ec)) return Err(fs_failure(kRead, file, ec));
      read.reset();
      outcome.created = true;
    } else if (old_bytes == bytes) {
      outcome.unchanged = true;
      return outcome;
    }
    if (shown &&
        *shown != fingerprint(read ? std::optional<std::string_view>(old_bytes) : std::nullopt)) {
      return Err(file_changed_since_shown());
    }
    if (target != file) {
      outcome.notices.push_back(
          wrote_through_link(file_name_or_default(file), path_text(target.lexically_normal())));
    }
    if (read && read->links > 1) {
      outcome.notices.push_back(other_hard_links(file_name_or_default(file), read->links - 1));
    }
    // The new file is written first: where none can be made (a folder of
    // the system's, like /proc), no copy of the old bytes is made either.
    TRY_ASSIGN(const path temp, write_temporary(ctx, target, bytes));
    std::optional<path> backup;
    bool backup_made = false;
    std::vector<path> kept_now;
    if (!outcome.created) {
      Status copied = [&]() -> Status {
        TRY_ASSIGN(outcome.own, keep_own_settings(ctx, file, old_bytes, bytes, built));
        if (outcome.own.kept_copy) kept_now.push_back(*outcome.own.kept_copy);
        backup = newest_backup_holding(ctx, file, old_bytes);
        if (!backup) {
          TRY_ASSIGN(backup, make_backup(ctx, file, old_bytes));
          backup_made = true;
        }
        outcome.backup = path_text(backup->filename());
        return OkStatus();
      }();
      if (!copied.ok()) {
        (void)ctx.fs.remove(temp);
        return Err(copied.error());
      }
    }
    Result<Swap> swapped = swap_in(ctx, file, temp, target, read, bytes, kept_now, outcome.notices);
    if (!swapped.ok() || *swapped == Swap::kStartOver) {
      if (backup_made) drop_if_duplicate(ctx, file, *backup, old_bytes);
      TRY(swapped);
      continue;
    }
    // Pruning waits for the replacement: a run that fails must not cost the
    // oldest backup, or repeated failures would leave five copies of one file.
    // A successful run ends with the same backups either way.
    if (backup) prune_backups(ctx, file, {*backup, spared});
    if (!kept_now.empty()) prune_kept_copies(ctx, file, kept_now);
    remove_stray_temporaries(ctx, file);
    if (target != file) remove_stray_temporaries(ctx, target);
    return outcome;
  }
  return Err(write_kept_changing(file, kWriteAttempts));
}

}  // namespace keyloom::opencode
