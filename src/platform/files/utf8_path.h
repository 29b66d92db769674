// Paths made from UTF-8 text: arguments and names the user typed. A narrow
// std::filesystem::path on Windows reads its bytes in the legacy code page
// (or byte by byte), so every such path is made here.
#pragma once

#include <filesystem>
#include <string_view>

namespace keyloom {

// Never throws; bytes that are not UTF-8 become U+FFFD on Windows.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace keyloom
