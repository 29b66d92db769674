/*
 * Wraps NameError values as std::error_code, so they travel like OS errors and their text is
 * looked up only when message() is called.
 */
#include <string>

#include "platform/files/name_error.h"
#include "platform/messages.h"

namespace keyloom {
namespace {

class NameErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "keyloom.name"; }
  std::string message(int code) const override {
    return name_error_text(static_cast<NameError>(code));
  }
};

}  // namespace

const std::error_category& name_error_category() {
  // Categories compare by address, so all codes must share this one instance.
  static const NameErrorCategory category;
  return category;
}

std::error_code make_error_code(NameError e) {
  return {static_cast<int>(e), name_error_category()};
}

}  // namespace keyloom
