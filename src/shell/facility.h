// Facilities are ready-made groups of operations the page may call by name
// ("opener.open_url"). Each operation says where it runs: on the main thread,
// or on a worker thread with its answer handed back to the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/permissions.h"
#include "shell/resources.h"
#include "shell/shell_settings.h"

namespace keyloom::shell {

using Json = nlohmann::ordered_json;

// What operations may use of the running shell. Everything but
// request_restart may be called from any thread.
class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual const ShellSettings& settings() const = 0;
  virtual ResourceTable& resources() = 0;
  // Delivers `payload` to the page's channel `id`; events sent from one
  // thread arrive in the order they were sent.
  virtual void send_to_channel(std::uint64_t id, Json payload) = 0;
  // Ends the event loop in order and starts the program again afterwards.
  virtual void request_restart() = 0;
  // Gives up being the session's one instance, so that a new version started
  // now shows its own window instead of handing over to this one. Any thread.
  virtual void release_instance() {}
  // The update's installer has started and replaces the program's files
  // once it has gone: ends the program with status 0. By default at once;
  // a window that must close its web view first ends its loop instead.
  virtual void end_for_update();
};

struct Call {
  Json args;    // always an object
  Grant grant;  // the caller's grant of this operation
  ShellServices* shell = nullptr;
};

enum class Runs { kMainThread, kWorker };

struct Operation {
  Runs runs = Runs::kMainThread;
  std::function<Result<Json>(const Call&)> body;
};

class OperationRegistry {
 public:
  void add(std::string name, Operation operation);
  const Operation* find(std::string_view name) const;

 private:
  std::map<std::string, Operation, std::less<>> operations_;
};

class Facility {
 public:
  virtual ~Facility() = default;
  virtual void register_operations(OperationRegistry& registry) = 0;
};

// The id of a channel argument ({"__channel__": N}), or nothing.
std::optional<std::uint64_t> channel_id(const Json& value);

// The shell's own operations: app.version and resources.close.
void register_builtin_operations(OperationRegistry& registry);

}  // namespace keyloom::shell
