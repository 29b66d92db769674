/*
 * Writes bytes to a temporary file beside the target and then renames it into place, so the final
 * name never shows a half-written file. For new files, next_free looks for an unused name and
 * land_on_free_name claims it, sharing a counter so that a retry continues from the last number
 * tried. replace_file skips that search and renames straight over its target.
 */
#include "opencode/replace_file.h"

#include <memory>
#include <system_error>

#include "base/path_text.h"
#include "opencode/messages.h"

namespace keyloom::opencode {

Result<std::filesystem::path> write_temporary(const Context& ctx,
                                              const std::filesystem::path& target,
                                              std::string_view bytes) {
  // The target's own folder is used because a rename is atomic only within one file system.
  std::filesystem::path temp =
      target.parent_path() / temporary_name(target, ctx.env.process_id(), ctx.env.now());

  std::unique_ptr<WritableFile> file;
  std::error_code ec = ctx.fs.create_exclusive(temp, &file);
  if (!ec) ec = file->write(bytes);
  if (!ec) ec = file->sync();
  // Closing can report an error too, so its result decides success as well. The reset keeps the
  // cleanup below from closing the file a second time.
  if (!ec) {
    ec = file->close();
    file.reset();
  }
  if (!ec) return temp;

  // A failed write or sync leaves the file open, and Windows can refuse to delete an open file, so
  // it is closed first. The close result is dropped so that ec still holds the first error.
  if (file) {
    (void)file->close();
    file.reset();
  }
  // Also after a failed creation: the name is ours by its pid and time.
  (void)ctx.fs.remove(temp);
  return Err(fs_failure(kWrite, target, ec));
}

namespace {

using Candidate = std::function<std::filesystem::path(std::uint64_t)>;

// On return, counter holds the number of the name returned, so the caller must advance it before
// searching again.
std::filesystem::path next_free(const Context& ctx, const Candidate& candidate,
                                std::uint64_t& counter) {
  for (;; ++counter) {
    std::filesystem::path p = candidate(counter);
    if (!ctx.fs.exists(p)) return p;
  }
}

// Another process may pick the same free name at the same moment: the file
// only ever lands on a name nobody holds.
Result<std::filesystem::path> land_on_free_name(const Context& ctx, const Candidate& candidate,
                                                const std::filesystem::path& from,
                                                std::uint64_t counter,
                                                std::filesystem::path target) {
  for (;;) {
    std::error_code ec = ctx.fs.rename_no_replace(from, target);
    if (!ec) return target;
    if (is_already_exists(ec) && !ctx.fs.exists(target)) {
      // A dangling link is free by the naming rule: replace the link itself.
      ec = ctx.fs.rename(from, target);
      if (!ec) return target;
    }
    // ec may come from the second rename by now. Only a taken name leads to another candidate;
    // other errors end the loop, since a new name would not cure them.
    if (!is_already_exists(ec)) return Err(fs_failure(kWrite, target, ec));
    ++counter;
    target = next_free(ctx, candidate, counter);
  }
}

}  // namespace

Result<std::filesystem::path> move_to_new_name(const Context& ctx, const Candidate& candidate,
                                               const std::filesystem::path& from) {
  std::uint64_t counter = 1;
  std::filesystem::path target = next_free(ctx, candidate, counter);
  return land_on_free_name(ctx, candidate, from, counter, std::move(target));
}

Result<std::filesystem::path> write_new_file(const Context& ctx, const Candidate& candidate,
                                             std::string_view bytes) {
  std::uint64_t counter = 1;
  std::filesystem::path target = next_free(ctx, candidate, counter);
  TRY_ASSIGN(const std::filesystem::path temp, write_temporary(ctx, target, bytes));
  Result<std::filesystem::path> landed =
      land_on_free_name(ctx, candidate, temp, counter, std::move(target));
  // land_on_free_name leaves its source in place on failure, because for move_to_new_name that is
  // the caller's file. Here it is our own temporary, so it is deleted.
  if (!landed.ok()) (void)ctx.fs.remove(temp);
  return landed;
}

Status replace_file(const Context& ctx, const std::filesystem::path& target,
                    std::string_view bytes) {
  TRY_ASSIGN(const std::filesystem::path temp, write_temporary(ctx, target, bytes));
  if (std::error_code ec = ctx.fs.rename(temp, target)) {
    (void)ctx.fs.remove(temp);
    return Err(fs_failure(kWrite, target, ec));
  }
  return OkStatus();
}

}  // namespace keyloom::opencode
