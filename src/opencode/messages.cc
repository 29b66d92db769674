#include "opencode/messages.h"

#include "base/path_text.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec) {
  std::string message(action);
  message += ' ';
  message += path_text(path);
  message += " 失败：";
  message += error_text(ec);
  return message;
}

}  // namespace keyloom::opencode
