#include "opencode/replace_file.h"

#include <memory>
#include <system_error>

#include "base/path_text.h"
#include "opencode/messages.h"

namespace keyloom::opencode {

std::string temporary_name(const std::filesystem::path& target, std::uint32_t pid,
                           std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(now.time_since_epoch()).count();
  const long long sub_second = ns < 0 ? 0 : ns % 1'000'000'000;
  return "." + file_name_or_default(target) + ".lumox-" + std::to_string(pid) + "-" +
         std::to_string(sub_second) + ".tmp";
}

Result<std::filesystem::path> write_temporary(const Context& ctx,
                                              const std::filesystem::path& target,
                                              std::string_view bytes) {
  std::filesystem::path temp =
      target.parent_path() / temporary_name(target, ctx.env.process_id(), ctx.env.now());

  std::unique_ptr<WritableFile> file;
  std::error_code ec = ctx.fs.create_exclusive(temp, &file);
  if (!ec) ec = file->write(bytes);
  if (!ec) ec = file->sync();
  if (!ec) {
    ec = file->close();
    file.reset();
  }
  if (!ec) return temp;

  if (file) {
    (void)file->close();
    file.reset();
  }
  // Also after a failed creation: the name is ours by its pid and time.
  (void)ctx.fs.remove(temp);
  return Err(fs_failure(kWrite, target, ec));
}

Result<std::filesystem::path> write_new_file(
    const Context& ctx, const std::function<std::filesystem::path(std::uint64_t)>& candidate,
    std::string_view bytes) {
  std::uint64_t counter = 1;
  const auto next_free = [&] {
    for (;; ++counter) {
      std::filesystem::path p = candidate(counter);
      if (!ctx.fs.exists(p)) return p;
    }
  };
  std::filesystem::path target = next_free();
  TRY_ASSIGN(const std::filesystem::path temp, write_temporary(ctx, target, bytes));

  // Another process may pick the same free name at the same moment: the file
  // only ever lands on a name nobody holds.
  for (;;) {
    std::error_code ec = ctx.fs.rename_no_replace(temp, target);
    if (!ec) return target;
    if (is_already_exists(ec) && !ctx.fs.exists(target)) {
      // A dangling link is free by the naming rule: replace the link itself.
      ec = ctx.fs.rename(temp, target);
      if (!ec) return target;
    }
    if (!is_already_exists(ec)) {
      (void)ctx.fs.remove(temp);
      return Err(fs_failure(kWrite, target, ec));
    }
    ++counter;
    target = next_free();
  }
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
