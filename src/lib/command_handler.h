// The program's two backend commands on the bridge: load_state and
// apply_config. Arguments are decoded here; the bodies are the engine's.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "opencode/engine.h"
#include "shell/bridge.h"

namespace keyloom::lib {

using Json = nlohmann::ordered_json;

// apply_config's arguments: the keys as typed and, from a page that sent it,
// the fingerprint of the file its load_state read (`shown`).
struct ApplyArgs {
  opencode::Keys keys;
  std::optional<std::string> shown;
};

// The command bodies, as JSON results. Tests pass their own.
struct Engine {
  std::function<Result<Json>()> load_state;
  std::function<Result<Json>(const ApplyArgs&)> apply_config;
};

// The real engine on the real file system and environment.
Engine system_engine();

// Takes `keys` out of apply_config's arguments: an object of strings.
Result<opencode::Keys> decode_apply_config_keys(const Json& args);
// The keys and, when the member is there, `shown`: a string.
Result<ApplyArgs> decode_apply_config_args(const Json& args);

// The text for a request that carried raw bytes instead of a JSON object.
// The bridge's transport only carries JSON, so nothing produces it today.
std::string bytes_payload_text();

// Answers load_state and apply_config; nothing for any other name.
// `on_load_state_answered` (may be empty) runs after each load_state.
shell::CommandHandler make_command_handler(Engine engine,
                                           std::function<void()> on_load_state_answered = {});

}  // namespace keyloom::lib
