#include <string>

#include "platform/files/name_error.h"

namespace keyloom {
namespace {

class NameErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "keyloom.name"; }
  std::string message(int code) const override {
    switch (static_cast<NameError>(code)) {
      case NameError::kReserved:
        return "路径里有 Windows 保留的设备名（CON、PRN、AUX、NUL、COM1 到 COM9、LPT1 到 "
               "LPT9），不能用作文件夹名";
      case NameError::kTrailingDotOrBlank:
        return "路径里有以句点或空格结尾的名字，Windows 的文件夹名不能这样结尾";
    }
    return "文件夹名不能用";
  }
};

}  // namespace

const std::error_category& name_error_category() {
  static const NameErrorCategory category;
  return category;
}

std::error_code make_error_code(NameError e) {
  return {static_cast<int>(e), name_error_category()};
}

}  // namespace keyloom
