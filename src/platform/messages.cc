#include "platform/messages.h"

namespace keyloom {

std::string read_error_text(ReadError e) {
  switch (e) {
    case ReadError::kFifo:
      return "不是普通文件，而是命名管道（FIFO）";
    case ReadError::kDevice:
      return "不是普通文件，而是设备";
    case ReadError::kSocket:
      return "不是普通文件，而是套接字";
    case ReadError::kNotRegular:
      return "不是普通文件";
    case ReadError::kTooLarge:
      return "文件超过 64 MiB，不予读取";
  }
  return "无法读取";
}

std::string name_error_text(NameError e) {
  switch (e) {
    case NameError::kReserved:
      return "路径里有 Windows 保留的设备名（CON、PRN、AUX、NUL、COM1 到 COM9、LPT1 到 "
             "LPT9），不能用作文件夹名";
    case NameError::kTrailingDotOrBlank:
      return "路径里有以句点或空格结尾的名字，Windows 的文件夹名不能这样结尾";
  }
  return "文件夹名不能用";
}

std::string no_home_text(unsigned long uid, std::string_view reason) {
  std::string text = "未设置 HOME（或不是绝对路径），用户数据库中也没有当前用户（uid " +
                     std::to_string(uid) + "）的主目录";
  if (!reason.empty()) text += "（" + std::string(reason) + "）";
  return text;
}

std::string code_with_text(std::string_view code, std::string_view text) {
  return std::string(code) + "（" + std::string(text) + "）";
}

}  // namespace keyloom
