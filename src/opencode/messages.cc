#include "opencode/messages.h"

#include "base/path_text.h"
#include "platform/file_system.h"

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

std::string reference_not_a_file(const std::filesystem::path& path) {
  return "引用的 " + path_text(path) + " 不是普通文件（而是命名管道、设备或文件夹），不予读取";
}

}  // namespace keyloom::opencode
