// The one sentence every layer uses for a failed step:
// "{action} {subject} 失败：{reason}", for example
// "写入 /home/ann/.config/opencode/opencode.json 失败：Permission denied".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyloom {

inline constexpr std::string_view kWrite = "写入";
inline constexpr std::string_view kRead = "读取";
inline constexpr std::string_view kCreate = "创建";
inline constexpr std::string_view kStart = "启动";

std::string step_failed(std::string_view action, std::string_view subject, std::string_view reason);

// Names one after another as a sentence lists them: "a、b、c".
std::string list_names(const std::vector<std::string>& names);

}  // namespace keyloom
