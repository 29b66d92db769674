#include "opencode/replace_file.h"

#include <memory>
#include <system_error>

#include "opencode/messages.h"
#include "base/path_text.h"

namespace keyloom::opencode {

std::string temporary_name(const std::filesystem::path& target, std::uint32_t pid,
                           std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(now.time_since_epoch()).count();
  const long long sub_second = ns < 0 ? 0 : ns % 1'000'000'000;
  return "." + file_name_or_default(target) + ".lumox-" + std::to_string(pid) + "-" +
         std::to_string(sub_second) + ".tmp";
}

Status replace_file(const Context& ctx, const std::filesystem::path& target,
                    std::string_view bytes) {
  const std::filesystem::path temp = target.parent_path() /
      temporary_name(target, ctx.env.process_id(), ctx.env.now());

  std::unique_ptr<WritableFile> file;
  std::error_code ec = ctx.fs.create_exclusive(temp, &file);
  if (!ec) ec = file->write(bytes);
  if (!ec) ec = file->sync();
  if (!ec) {
    ec = file->close();
    file.reset();
  }
  if (!ec) ec = ctx.fs.rename(temp, target);
  if (!ec) return OkStatus();

  if (file) {
    (void)file->close();
    file.reset();
  }
  // Also after a failed creation: the name is ours by its pid and time.
  (void)ctx.fs.remove(temp);
  return Err(fs_failure(kWrite, target, ec));
}

}  // namespace keyloom::opencode
