#include "shell/bridge_script.h"

#include "secure/random.h"

namespace keyloom::shell {

// Everything the script relies on is captured before page scripts run, so a
// page script that replaces JSON or Promise methods cannot redirect the
// bridge. Replies are a JSON envelope: an error reply of the message handler
// would arrive as an Error object, and the page expects plain strings.
std::string bridge_script(std::string_view token) {
  std::string script = R"JS((() => {
  'use strict';
  const token = '@TOKEN@';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.keyloom;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const callbacks = new Map();
  let nextChannel = 1;

  function errorText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  function invoke(command, args = {}) {
    let message;
    try {
      message = stringify({ token, command: String(command), args });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return post(message).then((text) => {
      const reply = parse(text);
      if (reply.ok) return reply.value;
      throw errorText(reply.error);
    }, (e) => { throw errorText(e); });
  }

  function channel(onMessage) {
    const id = nextChannel++;
    callbacks.set(id, onMessage);
    return Object.freeze({ id, toJSON: () => ({ __channel__: id }) });
  }

  function deliver(id, payload) {
    const callback = callbacks.get(id);
    if (typeof callback === 'function') callback(payload);
  }

  Object.defineProperty(window, '__keyloom', {
    value: Object.freeze({ invoke, channel }),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__keyloomDeliver', {
    value: Object.freeze(deliver),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
  const std::string marker = "@TOKEN@";
  script.replace(script.find(marker), marker.size(), token);
  return script;
}

Result<std::string> new_bridge_token() { return secure::random_hex(16); }

std::string channel_delivery_script(std::uint64_t id, std::string_view payload_json) {
  return "window.__keyloomDeliver(" + std::to_string(id) + ", " + std::string(payload_json) + ");";
}

}  // namespace keyloom::shell
