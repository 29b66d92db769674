/*
 * Converts to UTF-16 first, so no code page is involved.
 */
#include "platform/utf8_path.h"
#include "platform/win32_text.h"

namespace keyloom {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(win32::to_wide(text));
}

}  // namespace keyloom
