// File-system failures as the user reads them: "{action} {path} 失败：{OS text}"
// (base/messages.h's one format).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/messages.h"

namespace keyloom::opencode {

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec);

// Every attempt to write found the file changed again meanwhile.
std::string write_kept_changing(const std::filesystem::path& path, std::size_t attempts);

}  // namespace keyloom::opencode
