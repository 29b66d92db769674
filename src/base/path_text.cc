#include "base/path_text.h"

#include "base/utf8.h"

namespace keyloom {
namespace {

// Only the overload of the platform's native string type is used; the other
// is kept so that both are compiled everywhere.
// Narrow native strings are bytes, read as UTF-8.
[[maybe_unused]] std::string native_text(const std::string& s, bool* all_valid) {
  *all_valid = is_valid_utf8(s);
  return *all_valid ? s : utf8_lossy(s);
}

// Wide native strings are UTF-16 (Windows); lone surrogates become U+FFFD.
[[maybe_unused]] std::string native_text(const std::wstring& s, bool* all_valid) {
  std::string out;
  *all_valid = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = static_cast<char32_t>(s[i]);
    const char32_t next = i + 1 < s.size() ? static_cast<char32_t>(s[i + 1]) : 0;
    if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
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
  bool valid;
  return native_text(path.native(), &valid);
}

std::string native_string_text(const std::filesystem::path::string_type& native) {
  bool valid;
  return native_text(native, &valid);
}

std::optional<std::string> exact_text(const std::filesystem::path& component) {
  bool valid;
  std::string text = native_text(component.native(), &valid);
  if (!valid) return std::nullopt;
  return text;
}

std::string file_name_or_default(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  if (name.empty()) return "file";
  return exact_text(name).value_or("file");
}

}  // namespace keyloom
