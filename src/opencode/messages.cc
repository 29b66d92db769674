#include "opencode/messages.h"

#include "base/path_text.h"
#include "platform/file_system.h"

namespace keyloom::opencode {

std::string file_changed_since_shown() {
  return "配置文件在 Keyloom 打开后被改过，已重新读取，请检查后再点一次";
}

std::string disk_full(const std::filesystem::path& folder, const std::error_code& ec) {
  return "没有写入，原来的文件都没有改动：" + path_text(folder) +
         " 所在的磁盘满了，请腾出一些空间后再试（" + error_text(ec) + "）";
}

std::string read_only(const std::filesystem::path& folder, const std::error_code& ec) {
  return "没有写入，原来的文件都没有改动：" + path_text(folder) +
         " 在只读的位置，写不进去，请去掉只读或换一个可写的位置后再试（" + error_text(ec) + "）";
}

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec) {
  // Every write goes through a new file beside its target, so a failed one
  // has changed nothing.
  if (action != kRead) {
    if (is_disk_full(ec)) return disk_full(path.parent_path(), ec);
    if (is_read_only(ec)) return read_only(path.parent_path(), ec);
  }
  std::string message(action);
  message += ' ';
  message += path_text(path);
  message += " 失败：";
  message += error_text(ec);
  return message;
}

}  // namespace keyloom::opencode
