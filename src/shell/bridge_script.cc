#include "shell/bridge_script.h"

#include "secure/random.h"

namespace keyloom::shell {

namespace {

// How each web view carries a message to the shell and its answer back.
// Both define `send(request)`, which posts the request (with the token) and
// answers a promise of the reply envelope, and say whether channel events
// arrive through the global `__keyloomDeliver` (an evaluated script) or on
// the transport itself.
//
// WebKit: the script-message handler answers each message by itself.
constexpr const char* kWebKitTransport = R"JS(
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.keyloom;
  if (!handler) return;
  const postToHandler = handler.postMessage.bind(handler);
  const send = (request) => postToHandler(stringify(request)).then((text) => parse(text));
  const globalDeliver = true;
)JS";

// WebView2: one message channel each way, for the top document only. The
// script runs in every frame of every page the view shows, so it stays out
// of anything that is not the app's own top document. Replies carry the
// call's number; channel events come on the same channel, so they keep
// their order with the replies.
constexpr const char* kWebView2Transport = R"JS(
  const webview = window.chrome && window.chrome.webview;
  if (!webview || window !== window.top || window.location.origin !== '@ORIGIN@') return;
  const postToHost = webview.postMessage.bind(webview);
  const pending = new Map();
  let nextCall = 1;
  const send = (request) => new Promise((resolve, reject) => {
    const id = nextCall++;
    pending.set(id, resolve);
    try {
      // The number first: the host reads it even from a message it will not parse.
      postToHost(stringify({ id, ...request }));
    } catch (e) {
      pending.delete(id);
      reject(e);
    }
  });
  webview.addEventListener('message', (event) => {
    if (typeof event.data !== 'string') return;
    let message;
    try {
      message = parse(event.data);
    } catch (e) {
      return;
    }
    if (!message || typeof message !== 'object') return;
    if (typeof message.reply === 'number' && pending.has(message.reply)) {
      const resolve = pending.get(message.reply);
      pending.delete(message.reply);
      resolve(message.envelope);
    } else if (typeof message.channel === 'number') {
      deliver(message.channel, message.payload);
    }
  });
  const globalDeliver = false;
)JS";

// Everything the script relies on is captured before page scripts run, so a
// page script that replaces JSON or Promise methods cannot redirect the
// bridge. Replies are a JSON envelope: an error reply of the transport
// would arrive as an Error object, and the page expects plain strings.
constexpr const char* kScript = R"JS((() => {
  'use strict';
  const token = '@TOKEN@';
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const callbacks = new Map();
  let nextChannel = 1;

  function deliver(id, payload) {
    const callback = callbacks.get(id);
    if (typeof callback === 'function') callback(payload);
  }
@TRANSPORT@
  function errorText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  function invoke(command, args = {}) {
    let sent;
    try {
      sent = send({ token, command: String(command), args });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return sent.then((reply) => {
      if (reply && reply.ok) return reply.value;
      throw errorText(reply ? reply.error : 'invalid bridge reply');
    }, (e) => { throw errorText(e); });
  }

  function channel(onMessage) {
    const id = nextChannel++;
    callbacks.set(id, onMessage);
    return Object.freeze({ id, toJSON: () => ({ __channel__: id }) });
  }

  Object.defineProperty(window, '__keyloom', {
    value: Object.freeze({ invoke, channel }),
    writable: false, configurable: false, enumerable: false,
  });
  if (globalDeliver) {
    Object.defineProperty(window, '__keyloomDeliver', {
      value: Object.freeze(deliver),
      writable: false, configurable: false, enumerable: false,
    });
  }
})();
)JS";

void replace_marker(std::string& text, std::string_view marker, std::string_view value) {
  text.replace(text.find(marker), marker.size(), value);
}

}  // namespace

std::string bridge_script(std::string_view token, BridgeTransport transport,
                          std::string_view app_origin) {
  std::string script = kScript;
  replace_marker(script, "@TRANSPORT@",
                 transport == BridgeTransport::kWebView2 ? kWebView2Transport : kWebKitTransport);
  if (transport == BridgeTransport::kWebView2) replace_marker(script, "@ORIGIN@", app_origin);
  replace_marker(script, "@TOKEN@", token);
  return script;
}

Result<std::string> new_bridge_token() { return secure::random_hex(16); }

std::string channel_delivery_script(std::uint64_t id, std::string_view payload_json) {
  return "window.__keyloomDeliver(" + std::to_string(id) + ", " + std::string(payload_json) + ");";
}

}  // namespace keyloom::shell
