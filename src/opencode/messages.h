// File-system failures as the user reads them: "{action} {path} 失败：{OS text}",
// for example "写入 /home/ann/.config/opencode/opencode.json 失败：Permission denied".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace keyloom::opencode {

inline constexpr std::string_view kWrite = "写入";
inline constexpr std::string_view kRead = "读取";
inline constexpr std::string_view kCreate = "创建";

// The window's write found the file changed since it was shown, and wrote nothing.
std::string file_changed_since_shown();

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec);

}  // namespace keyloom::opencode
