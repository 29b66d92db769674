// Replacing a file whole, so that readers see the old or the new content and
// never a mixture: exclusive temporary file beside the target, full sync,
// rename over the target.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "opencode/engine.h"

namespace keyloom::opencode {

// ".{name}.lumox-{pid}-{nanoseconds}.tmp"; the leading "." keeps it out of
// every backup family.
std::string temporary_name(const std::filesystem::path& target, std::uint32_t pid,
                           std::chrono::system_clock::time_point now);

// Writes `bytes` to a new temporary file beside `target` (exclusive creation,
// full sync, closed) and returns its path. On failure the temporary path is
// deleted and the message is "写入 {target} 失败：{OS text}".
Result<std::filesystem::path> write_temporary(const Context& ctx,
                                              const std::filesystem::path& target,
                                              std::string_view bytes);

// Writes `bytes` to a new file under the first of the names `candidate(1)`,
// `candidate(2)`, ... that no entry holds (the test follows links, so a
// dangling link counts as free) and returns its path. The synced temporary
// file is renamed without replacing: when another process takes the name
// meanwhile, the next candidate is tried, so no file made this way ever
// replaces another. The message names the candidate that failed.
Result<std::filesystem::path> write_new_file(
    const Context& ctx, const std::function<std::filesystem::path(std::uint64_t)>& candidate,
    std::string_view bytes);

// On failure the temporary path is deleted, the target is untouched and the
// message is "写入 {target} 失败：{OS text}".
Status replace_file(const Context& ctx, const std::filesystem::path& target,
                    std::string_view bytes);

}  // namespace keyloom::opencode
