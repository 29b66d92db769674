#include "cli/messages.h"

#include "base/messages.h"

namespace keyloom::cli {

std::string terminal_settings_failed(std::string_view reason) {
  return "读取终端设置失败：" + std::string(reason);
}

std::string terminal_input_failed(std::string_view reason) {
  return "读取终端输入失败：" + std::string(reason);
}

std::string sibling_start_failed(std::string_view program, std::string_view reason) {
  return step_failed(kStart, program, reason) + "\n";
}

}  // namespace keyloom::cli
