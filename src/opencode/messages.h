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

// A write or a creation that failed for want of room or on a read-only file
// system says first that nothing was changed, and names the folder instead of
// the internal file (a backup, a kept copy, a temporary) that failed:
// "没有写入，原来的文件都没有改动：{folder} 所在的磁盘满了……（{OS text}）".
std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec);
std::string disk_full(const std::filesystem::path& folder, const std::error_code& ec);
std::string read_only(const std::filesystem::path& folder, const std::error_code& ec);

}  // namespace keyloom::opencode
