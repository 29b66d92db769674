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

std::string link_of_another_user(const std::filesystem::path& link, std::uint32_t owner,
                                 std::uint32_t user) {
  return path_text(link) + " 是别的用户（uid " + std::to_string(owner) +
         "）建的链接，不是你（uid " + std::to_string(user) +
         "）也不是 root 的：Keyloom 不跟随它，没有改动任何文件";
}

std::string layers_out_of_memory() {
  return "注意：内存不够，Keyloom 没能读完 OpenCode 的其他配置层，无法确认有没有覆盖这里的设置。";
}

std::string layers_over_total(std::size_t max_bytes) {
  return "前面的配置层合计已超过 " + std::to_string(max_bytes >> 20) + " MiB，没有再读";
}

std::string reference_not_shown() { return "（经 {env:}/{file:} 引用设定，不显示）"; }

std::string key_too_long(std::string_view label, std::size_t max_bytes) {
  return std::string(label) + " Key 太长：最多 " + std::to_string(max_bytes) +
         " 个字符，请只粘贴 Key 本身";
}

std::string key_invisible_character(std::string_view label, std::size_t position,
                                    std::string_view code_point) {
  return std::string(label) + " Key 的第 " + std::to_string(position) + " 个字符是看不见的字符（" +
         std::string(code_point) + "）：请删掉它，或从中转站重新复制 Key";
}

std::string key_full_width_character(std::string_view label, std::size_t position,
                                     std::string_view character) {
  return std::string(label) + " Key 的第 " + std::to_string(position) + " 个字符“" +
         std::string(character) + "”是全角字符：请把输入法切换到半角后重新输入";
}

std::string key_reference_refused(std::string_view label) {
  return std::string(label) +
         " Key 里有 {env: 或 {file:：OpenCode 会把它换成本机的环境变量或文件内容，"
         "当作 Key 发给中转站；请粘贴中转站给的 Key 本身";
}

}  // namespace keyloom::opencode
