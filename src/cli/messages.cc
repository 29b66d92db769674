#include "cli/messages.h"

namespace keyloom::cli {

std::string key_reference_state() { return "未保存（apiKey 里有 {env: 或 {file:，不是 Key）"; }

std::string key_reference_problem(std::string_view label) {
  return std::string(label) +
         " 的 apiKey 里有 {env: 或 {file:：OpenCode 会把本机的环境变量或文件内容当作 Key "
         "发给中转站。运行 keyloom-cli apply 重新填入 " +
         std::string(label) + " Key";
}

}  // namespace keyloom::cli
