// Native paths become texts only for messages and records, by a lossy
// conversion: what does not decode becomes U+FFFD.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keyloom {

std::string path_text(const std::filesystem::path& path);

// A native string that is not a path (an environment variable's value), by
// the same lossy conversion.
std::string native_string_text(const std::filesystem::path::string_type& native);

// The text of a path component when it is valid text, else nothing.
std::optional<std::string> exact_text(const std::filesystem::path& component);

// The last component of `path` as text, or "file" when it has none or it is
// not valid text: the base of temporary and backup names.
std::string file_name_or_default(const std::filesystem::path& path);

}  // namespace keyloom
