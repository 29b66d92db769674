// The script the shell injects into the app's page before any page script
// runs. It defines window.__keyloom (invoke, channel) on top of the web
// view's script-message handler and receives channel events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keyloom::shell {

inline constexpr const char* kMessageHandlerName = "keyloom";

std::string_view bridge_script();

// The JavaScript that delivers `payload_json` to channel `id`.
std::string channel_delivery_script(std::uint64_t id, std::string_view payload_json);

}  // namespace keyloom::shell
