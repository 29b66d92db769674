#include "shell/bridge.h"

#include <exception>
#include <memory>
#include <new>

#include "base/json_depth.h"
#include "secure/constant_time.h"
#include "shell/messages.h"
#include "shell/shell_settings.h"
#include "shell/url_match.h"

namespace keyloom::shell {

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed";
}

std::string failed_text(std::string_view command, std::string_view reason) {
  return "Command " + std::string(command) + " failed: " + std::string(reason);
}

std::string refused_text(std::string_view command, std::string_view reason) {
  return "Command " + std::string(command) + " refused: " + std::string(reason);
}

namespace {

// The one place where exceptions from the program's commands and the
// facilities' operations stop: the page gets an error, the program goes on.
// `body` answers an optional result (nothing: not a program command).
template <class Body>
std::optional<Result<Json>> guarded(std::string_view command, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    try {
      return Err(failed_text(command, "out of memory"));
    } catch (...) {
      return Err("out of memory");  // short enough to need no allocation
    }
  } catch (const std::exception& e) {
    try {
      return Err(failed_text(command, e.what()));
    } catch (...) {
      return Err("out of memory");
    }
  } catch (...) {
    try {
      return Err(failed_text(command, "unknown error"));
    } catch (...) {
      return Err("out of memory");
    }
  }
}

}  // namespace

std::optional<std::uint64_t> leading_call_id(std::string_view message) {
  constexpr std::string_view kStart = "{\"id\":";
  if (message.substr(0, kStart.size()) != kStart) return std::nullopt;
  message.remove_prefix(kStart.size());
  std::uint64_t id = 0;
  std::size_t digits = 0;
  for (; digits < message.size() && digits < 16; ++digits) {
    const char c = message[digits];
    if (c < '0' || c > '9') break;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (digits == 0 || digits == message.size() ||
      (message[digits] != ',' && message[digits] != '}')) {
    return std::nullopt;
  }
  return id;
}

std::string reply_envelope(const Result<Json>& result) noexcept {
  try {
    Json envelope = Json::object();
    if (result.ok()) {
      envelope["ok"] = true;
      envelope["value"] = result.value();
    } else {
      envelope["ok"] = false;
      envelope["error"] = result.error();
    }
    // Replacement keeps a reply valid even if some text is not UTF-8.
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (...) {
    try {
      return R"({"ok":false,"error":"out of memory"})";
    } catch (...) {
      return {};  // the script then reports an unreadable answer
    }
  }
}

void Bridge::handle(const Sender& sender, std::string_view message, const Reply& reply,
                    const AfterPaint& after_paint) const noexcept {
  std::string command;
  std::optional<Result<Json>> answer;
  try {
    answer = route(sender, message, reply, after_paint, command);
  } catch (...) {
    // route answers through guarded(); what is left is its own bookkeeping.
    answer = guarded(command, []() -> std::optional<Result<Json>> { throw; });
  }
  if (!answer) return;
  try {
    reply(*answer);
  } catch (...) {
    // A reply that cannot be delivered leaves the page's call pending; the
    // program itself goes on.
  }
}

std::optional<Result<Json>> Bridge::route(const Sender& sender, std::string_view message,
                                          const Reply& reply, const AfterPaint& after_paint,
                                          std::string& command) const {
  if (message.size() > kMaxBridgeMessageBytes) return Err(message_too_large_text());
  if (json_nests_deeper_than(message, kMaxBridgeNesting)) return Err(arguments_too_deep_text());
  Json request = Json::parse(message, nullptr, false);
  if (request.is_object() && request.contains("command") && request["command"].is_string()) {
    command = request["command"].get<std::string>();
  }
  // Only the app's own page may use the bridge; a page the window was led to,
  // or a frame in it (which reaches the handler too but not the token), gets
  // nothing, not even whether a command exists.
  std::string token;
  if (request.is_object() && request.contains("token") && request["token"].is_string()) {
    token = request["token"].get<std::string>();
  }
  const bool token_ok = !deps_.token.empty() && secure::constant_time_equal(token, deps_.token);
  if (!token_ok || !is_app_uri(sender.uri, kAppScheme, kAppHost)) {
    return Err(not_allowed_text(command));
  }
  if (command.empty()) return Err("invalid bridge request");
  if (after_paint && deps_.shell != nullptr &&
      deps_.shell->settings().paint_first.contains(command)) {
    // The bridge lives as long as the shell.
    after_paint([this, sender, message = std::string(message), reply]() {
      handle(sender, message, reply);
    });
    return std::nullopt;
  }
  Json args = request.contains("args") ? request["args"] : Json::object();
  if (args.is_null()) args = Json::object();

  if (deps_.commands) {
    std::optional<Result<Json>> answered = guarded(
        command, [&]() -> std::optional<Result<Json>> { return deps_.commands(command, args); });
    if (answered) return answered;
  }

  const Operation* operation = deps_.registry->find(command);
  if (operation == nullptr) return Err(not_found_text(command));
  const Grant* grant = deps_.permissions->find(sender.label, command);
  if (grant == nullptr) return Err(not_allowed_text(command));
  if (!args.is_object()) {
    return Err("invalid args for command `" + command + "`: expected an object");
  }
  auto call = std::make_shared<Call>(Call{std::move(args), *grant, deps_.shell});
  if (operation->runs == Runs::kMainThread) {
    return guarded(command,
                   [&]() -> std::optional<Result<Json>> { return operation->body(*call); });
  }
  // The operation object lives in the registry for the life of the shell.
  Status started = deps_.run_on_worker(
      [operation, call, reply, command, to_main = deps_.run_on_main]() noexcept {
        try {
          auto result = std::make_shared<Result<Json>>(*guarded(
              command, [&]() -> std::optional<Result<Json>> { return operation->body(*call); }));
          to_main([reply, result]() {
            try {
              reply(*result);
            } catch (...) {
              // As in handle(): the call stays pending, the program goes on.
            }
          });
        } catch (...) {
          // No memory left to hand the answer over: the call stays pending.
        }
      });
  if (!started) return Err(refused_text(command, started.error()));
  return std::nullopt;
}

}  // namespace keyloom::shell
