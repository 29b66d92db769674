#include "shell/facility.h"

#include <cstdint>

#include "platform/processes/process_exit.h"

namespace keyloom::shell {

// No clean-up: the event loop and workers may still run, and nothing of the
// program needs flushing.
void ShellServices::end_for_update() { exit_at_once(0); }

void OperationRegistry::add(std::string name, Operation operation) {
  operations_[std::move(name)] = std::move(operation);
}

const Operation* OperationRegistry::find(std::string_view name) const {
  auto it = operations_.find(name);
  return it == operations_.end() ? nullptr : &it->second;
}

// A negative or fractional number counts as no channel: {"__channel__": 7} gives 7,
// {"__channel__": -1} gives nothing.
std::optional<std::uint64_t> channel_id(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("__channel__");
  if (it == value.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

void register_builtin_operations(OperationRegistry& registry) {
  registry.add("app.version", {Runs::kMainThread, [](const Call& call) -> Result<Json> {
                                 return Json(call.shell->settings().identity.version);
                               }});
  registry.add("resources.close",
               {Runs::kMainThread, [](const Call& call) -> Result<Json> {
                  auto rid = call.args.find("rid");
                  // Handle ids are 32 bits; a larger number must not wrap onto another one.
                  if (rid == call.args.end() || !rid->is_number_unsigned() ||
                      rid->get<std::uint64_t>() > UINT32_MAX) {
                    return Err("invalid args `rid` for command `close`: expected an integer");
                  }
                  // The result is dropped, so an unknown or already closed id also answers null.
                  call.shell->resources().close(rid->get<std::uint32_t>());
                  return Json(nullptr);
                }});
}

}  // namespace keyloom::shell
