// The script the shell injects into the app's page before any page script
// runs. It defines window.__keyloom (invoke, channel) on top of the web
// view's script-message handler and receives channel events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace keyloom::shell {

inline constexpr const char* kMessageHandlerName = "keyloom";

// `token` is the per-start secret the script sends with every message: the
// message handler is reachable from every frame of the view, but only the
// script injected into the app's top frame knows the token.
std::string bridge_script(std::string_view token);

// A fresh random token (hex) for one start of the program.
Result<std::string> new_bridge_token();

// The JavaScript that delivers `payload_json` to channel `id`.
std::string channel_delivery_script(std::uint64_t id, std::string_view payload_json);

}  // namespace keyloom::shell
