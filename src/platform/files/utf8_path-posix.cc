#include <string>

#include "platform/files/utf8_path.h"

namespace keyloom {

// POSIX paths are bytes; UTF-8 text is used as it is.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace keyloom
