#include "shell/messages.h"

namespace keyloom::shell {

std::string open_url_failure(const std::string& detail) {
  return "系统没能用默认浏览器打开它：请检查默认浏览器的设置，或把网址复制到浏览器里打开（" +
         detail + "）";
}

std::string item_gone(const std::string& detail) {
  return "文件已经不在了，可能被移走或删除了（" + detail + "）";
}

std::string reveal_failure(const std::string& detail) {
  return "系统没能打开文件管理器：请检查默认文件管理器的设置（" + detail + "）";
}

}  // namespace keyloom::shell
