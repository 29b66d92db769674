#include "opencode/messages.h"

#include "base/path_text.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec) {
  return step_failed(action, path_text(path), error_text(ec));
}

std::string write_kept_changing(const std::filesystem::path& path, std::size_t attempts) {
  return step_failed(
      kWrite, path_text(path),
      "它一直在被别的程序改写（试了 " + std::to_string(attempts) + " 次），没有写入");
}

}  // namespace keyloom::opencode
