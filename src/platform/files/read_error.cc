#include "platform/files/read_error.h"

#include <string>

#include "platform/messages.h"

namespace keyloom {
namespace {

class ReadErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "keyloom.read"; }
  std::string message(int code) const override {
    return read_error_text(static_cast<ReadError>(code));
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
