#include "platform/files/read_error.h"

#include <string>

namespace keyloom {
namespace {

class ReadErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "keyloom.read"; }
  std::string message(int code) const override {
    switch (static_cast<ReadError>(code)) {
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
};

}  // namespace

const std::error_category& read_error_category() {
  static const ReadErrorCategory category;
  return category;
}

std::error_code make_error_code(ReadError e) {
  return {static_cast<int>(e), read_error_category()};
}

}  // namespace keyloom
