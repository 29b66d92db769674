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
#include "opencode/lumox_names.h"

namespace keyloom::opencode {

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

// Moves the file at `from` to the first of the names `candidate(1)`,
// `candidate(2)`, ... that no entry holds, never replacing one (as
// write_new_file), and returns its path. On failure `from` stays where it is.
Result<std::filesystem::path> move_to_new_name(
    const Context& ctx, const std::function<std::filesystem::path(std::uint64_t)>& candidate,
    const std::filesystem::path& from);

// On failure the temporary path is deleted, the target is untouched and the
// message is "写入 {target} 失败：{OS text}".
Status replace_file(const Context& ctx, const std::filesystem::path& target,
                    std::string_view bytes);

}  // namespace keyloom::opencode
