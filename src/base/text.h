// Small text helpers shared by every layer: ASCII-only case folding (for
// schemes, hosts, header names and file extensions, never for user text),
// literal replacement and joining.
#pragma once

#include <string>
#include <string_view>

namespace keyloom {

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// Equal when only the case of ASCII letters differs.
bool ascii_iequals(std::string_view a, std::string_view b);

// Replaces every occurrence of `from` (not empty) with `to`, left to right;
// the replacement is not searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// The parts one after another with `separator` between them ("a、b、c"); each
// part is first turned into text by `as_text` (by default, itself).
template <typename Parts, typename AsText>
std::string join(const Parts& parts, std::string_view separator, AsText as_text) {
  std::string out;
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out += separator;
    out += as_text(part);
    first = false;
  }
  return out;
}

template <typename Parts>
std::string join(const Parts& parts, std::string_view separator) {
  return join(
      parts, separator, [](const auto& part) -> const auto& { return part; });
}

}  // namespace keyloom
