// Asking OpenCode 1 what it resolved: `opencode serve --pure` (no external
// plugins) with the models catalogue and the update check off, listening on
// 127.0.0.1 behind a random password, started in the folder being judged
// with the user's environment (its database in memory); then its merged configuration, the
// providers it loaded (with their keys) and its agents. Bounded: one time limit for the whole of
// it, a size limit on every answer and on its output, and its process tree ended however it goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"

namespace keyloom::ask {

using Json = nlohmann::ordered_json;

inline constexpr std::chrono::milliseconds kAskLimit{15000};
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kMaxOutputBytes = std::size_t{64} * 1024;

struct ServerAnswer {  // NOLINT(bugprone-exception-escape)
  bool started = false;
  std::string error;  // OpenCode's own text when it did not start (not yet escaped)
  Json config;        // GET /config
  Json providers;     // GET /config/providers
  Json agents;        // GET /agent
};

// Fails when OpenCode could not be asked (not started in time, killed, an
// answer too large or not JSON); an OpenCode that stops with an error of its
// own is an answer with started == false.
Result<ServerAnswer> ask_server(const std::filesystem::path& opencode,
                                const std::optional<std::filesystem::path>& folder,
                                std::chrono::milliseconds limit = kAskLimit);

}  // namespace keyloom::ask
