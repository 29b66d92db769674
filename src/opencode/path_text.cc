/*
 * Turns native paths into UTF-8 text, either for display, where undecodable parts are replaced, or
 * exactly, where such a name yields nothing. The native character type picks the branch at compile
 * time, and the wide branch of both forms shares wide_lossy, whose flag tells the exact form that
 * something was replaced.
 */
#include "opencode/path_text.h"

#include <string_view>
#include <type_traits>

#include "opencode/utf8.h"

namespace keyloom::opencode {
namespace {

using NativeChar = std::filesystem::path::value_type;

// Wide native strings (UTF-16 on Windows) decoded with lone surrogates as U+FFFD.
std::string wide_lossy(std::basic_string_view<NativeChar> s, bool* all_valid) {
  std::string out;
  *all_valid = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = static_cast<char32_t>(s[i]);
    // A pair such as D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The length test
    // stops a high surrogate at the end from reading past the string.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() &&
        static_cast<char32_t>(s[i + 1]) >= 0xDC00 && static_cast<char32_t>(s[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
      *all_valid = false;
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  if constexpr (std::is_same_v<NativeChar, char>) {
    return utf8_lossy(path.native());
  } else {
    bool valid;
    return wide_lossy(path.native(), &valid);
  }
}

std::optional<std::string> exact_text(const std::filesystem::path& component) {
  if constexpr (std::is_same_v<NativeChar, char>) {
    if (!is_valid_utf8(component.native())) return std::nullopt;
    return component.native();
  } else {
    bool valid;
    std::string text = wide_lossy(component.native(), &valid);
    if (!valid) return std::nullopt;
    return text;
  }
}

std::string file_name_or_default(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  if (name.empty()) return "file";
  return exact_text(name).value_or("file");
}

}  // namespace keyloom::opencode
