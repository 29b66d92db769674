/*
 * Folds, compares and replaces text by byte value, without the locale, so the bytes of non-ASCII
 * UTF-8 characters stay as they are.
 */
#include "base/text.h"

namespace keyloom {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Resuming after the inserted text makes "a" to "aa" end: "aba" becomes "aabaa".
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace keyloom
