#include "shell/bridge.h"

#include <memory>

#include "secure/constant_time.h"
#include "shell/shell_settings.h"
#include "shell/url_match.h"

namespace keyloom::shell {

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed";
}

std::string reply_envelope(const Result<Json>& result) {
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
}

void Bridge::handle(const Sender& sender, std::string_view message, Reply reply) const {
  Json request = Json::parse(message, nullptr, false);
  std::string command;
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
    reply(Err(not_allowed_text(command)));
    return;
  }
  if (command.empty()) {
    reply(Err("invalid bridge request"));
    return;
  }
  Json args = request.contains("args") ? request["args"] : Json::object();
  if (args.is_null()) args = Json::object();

  if (deps_.commands) {
    if (std::optional<Result<Json>> answered = deps_.commands(command, args)) {
      reply(*answered);
      return;
    }
  }

  const Operation* operation = deps_.registry->find(command);
  if (operation == nullptr) {
    reply(Err(not_found_text(command)));
    return;
  }
  const Grant* grant = deps_.permissions->find(sender.label, command);
  if (grant == nullptr) {
    reply(Err(not_allowed_text(command)));
    return;
  }
  if (!args.is_object()) {
    reply(Err("invalid args for command `" + command + "`: expected an object"));
    return;
  }
  auto call = std::make_shared<Call>(Call{std::move(args), *grant, deps_.shell});
  if (operation->runs == Runs::kMainThread) {
    reply(operation->body(*call));
    return;
  }
  // The operation object lives in the registry for the life of the shell.
  deps_.run_on_worker([operation, call, reply = std::move(reply), to_main = deps_.run_on_main]() {
    auto result = std::make_shared<Result<Json>>(operation->body(*call));
    to_main([reply, result]() { reply(*result); });
  });
}

}  // namespace keyloom::shell
