// The OpenCode `doctor` asks: found as the user's terminal would find it,
// its line and version from `opencode --version`, and, where that line can
// be asked without running plugins or reaching the network (OpenCode 1's
// `serve --pure`), its own answer through keyloom-cli-ask. Each run is
// bounded in time and output, and its process tree ended.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/records.h"
#include "opencode/find_opencode.h"

namespace keyloom::cli {

struct OpenCodeAsked {                               // NOLINT(bugprone-exception-escape)
  std::optional<std::filesystem::path> path;         // nothing: none found
  std::optional<opencode::OpenCodeVersion> version;  // what --version said
  bool asked = false;
  std::string why;  // when not asked: the reason, for the user
  Json summary;     // when asked: keyloom-cli-ask's record
};

// `folder` is the folder OpenCode would start in.
OpenCodeAsked ask_users_opencode(const opencode::Context& ctx,
                                 const std::optional<std::filesystem::path>& folder);

// Why OpenCode, by its own answer, will not use what Keyloom wrote; `view`
// (the own model's) names the layer behind a difference where it knows it.
std::vector<std::string> answer_problems(const Json& summary, const opencode::OpenCodeView& view);

// "OpenCode 1", "OpenCode 2".
std::string line_name(opencode::OpenCodeLine line);

// {"path", "version", "line", "asked", "why"} (why only when not asked).
Json opencode_record(const OpenCodeAsked& found);

}  // namespace keyloom::cli
