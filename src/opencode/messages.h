// File-system failures as the user reads them: "{action} {path} 失败：{OS text}",
// for example "写入 /home/ann/.config/opencode/opencode.json 失败：Permission denied".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace keyloom::opencode {

inline constexpr std::string_view kWrite = "写入";
inline constexpr std::string_view kRead = "读取";
inline constexpr std::string_view kCreate = "创建";

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec);

// Why a linked configuration file is not followed.
std::string link_of_another_user(const std::filesystem::path& link, std::uint32_t owner,
                                 std::uint32_t user);

// The other layers could not be looked at for want of memory; a layer past
// the bound on all of them together was not read.
std::string layers_out_of_memory();
std::string layers_over_total(std::size_t max_bytes);
// What stands for a value set through {env:}/{file:} that cannot be shown
// as written (its layer reads only once they are resolved).
std::string reference_not_shown();

// The key rule's reasons beyond "格式不对", each beginning with the slot's label.
std::string key_too_long(std::string_view label, std::size_t max_bytes);
std::string key_invisible_character(std::string_view label, std::size_t position,
                                    std::string_view code_point);
std::string key_full_width_character(std::string_view label, std::size_t position,
                                     std::string_view character);
std::string key_reference_refused(std::string_view label);

}  // namespace keyloom::opencode
