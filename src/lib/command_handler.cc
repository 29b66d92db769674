/*
 * Turns a command name and its JSON arguments into a JSON result or an error text. The handler
 * from make_command_handler picks the command, decodes apply_config's arguments and calls the
 * matching body in Engine; system_engine supplies the bodies that work on the real configuration.
 * Both bodies put a fingerprint in their answer, which the page can hand back as `shown` with its
 * next write.
 */
#include "lib/command_handler.h"

#include <new>
#include <string>
#include <string_view>

#include "lib/messages.h"
#include "opencode/engine_json.h"

namespace keyloom::lib {
namespace {

constexpr const char* kApplyPrefix = "invalid args `keys` for command `apply_config`: ";
constexpr const char* kShownPrefix = "invalid args `shown` for command `apply_config`: ";

// How the JSON decoder names a value of the wrong type.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // The JSON library keeps 5 as unsigned and -5 as signed when it parses them, so both types
    // share one name.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // dump() keeps the quotes and escapes, so the text abc is described as string "abc".
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string bytes_payload_text() {
  return std::string(kApplyPrefix) +
         "command apply_config expected a value for key keys but the IPC call used a bytes payload";
}

Result<opencode::Keys> decode_apply_config_keys(const Json& args) {
  // Must come before the lookup below: operator[] on a const object has no defined result for a
  // missing member.
  if (!args.is_object() || !args.contains("keys")) {
    return Err(std::string(kApplyPrefix) + "command apply_config missing required key keys");
  }
  const Json& keys = args["keys"];
  if (!keys.is_object()) {
    return Err(std::string(kApplyPrefix) + "invalid type: " + describe(keys) + ", expected a map");
  }
  opencode::Keys out;
  // The first value that is not a string ends the decoding, so a partial set is never returned:
  // {"a": 5} answers "invalid type: integer `5`, expected a string". An empty object passes and
  // gives an empty set.
  for (const auto& [name, value] : keys.items()) {
    if (!value.is_string()) {
      return Err(std::string(kApplyPrefix) + "invalid type: " + describe(value) +
                 ", expected a string");
    }
    out[name] = value.get<std::string>();
  }
  return out;
}

Result<ApplyArgs> decode_apply_config_args(const Json& args) {
  ApplyArgs out;
  // Keys go first, so when both members are wrong the error is about `keys`. Success also means
  // that args is an object.
  TRY_ASSIGN(out.keys, decode_apply_config_keys(args));
  auto shown = args.find("shown");
  if (shown == args.end()) return out;
  // Only a missing member counts as not sent. An explicit null is refused with "invalid type:
  // null, expected a string".
  if (!shown->is_string()) {
    return Err(std::string(kShownPrefix) + "invalid type: " + describe(*shown) +
               ", expected a string");
  }
  out.shown = shown->get<std::string>();
  return out;
}

Engine system_engine() {
  Engine engine;
  // Running out of memory (a huge or odd file from outside) answers the page
  // with a reason instead of ending the program.
  engine.load_state = []() -> Result<Json> {
    try {
      Result<opencode::ConfigState> state = opencode::load_state(opencode::system_context());
      TRY(state);
      Json out = opencode::to_json(*state);
      // What only the window needs: the reason it will not be able to write,
      // shown at start, and what it was shown, handed back with the write.
      out["unreadable"] = state->unreadable ? Json(*state->unreadable) : Json();
      out["fingerprint"] = state->fingerprint;
      return out;
    } catch (const std::bad_alloc&) {
      return Err(out_of_memory());
    }
  };
  engine.apply_config = [](const ApplyArgs& args) -> Result<Json> {
    try {
      Result<opencode::ApplyResult> result = opencode::apply_config(
          opencode::system_context(), args.keys, opencode::LayerScope::kUser, args.shown);
      TRY(result);
      Json out = opencode::to_json(*result);
      out["fingerprint"] = result->fingerprint;  // the next write's `shown`
      return out;
    } catch (const std::bad_alloc&) {
      return Err(out_of_memory());
    }
  };
  return engine;
}

shell::CommandHandler make_command_handler(Engine engine,
                                           std::function<void()> on_load_state_answered) {
  return [engine = std::move(engine), on_load_state_answered = std::move(on_load_state_answered)](
             std::string_view name, const Json& args) -> std::optional<Result<Json>> {
    if (name == "load_state") {
      Result<Json> result = engine.load_state();
      // Runs for a failed load too, before the result goes back to the caller. The test is needed
      // because calling an empty std::function throws.
      if (on_load_state_answered) on_load_state_answered();
      return result;
    }
    if (name == "apply_config") {
      // A decoding error becomes the command's answer here, so the engine is not called with
      // malformed arguments.
      TRY_ASSIGN(const ApplyArgs apply, decode_apply_config_args(args));
      return engine.apply_config(apply);
    }
    // Tells the caller that the name is not handled here, which is different from a command that
    // failed.
    return std::nullopt;
  };
}

}  // namespace keyloom::lib
