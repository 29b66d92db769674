// Small text helpers shared by every layer: ASCII-only case folding (for
// schemes, hosts, header names and file extensions, never for user text) and
// literal replacement.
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

}  // namespace keyloom
