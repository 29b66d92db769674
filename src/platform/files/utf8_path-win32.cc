#include "platform/files/utf8_path.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(win32::to_wide(text));
}

}  // namespace keyloom
