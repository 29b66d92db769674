// The window's key check, "keys.check": the relay check of `keyloom-cli
// check` for each saved key, on a worker thread. It runs only when the page
// asks (the user's press); each request is bounded by `timeout_ms`, and all
// run at once. The answer names a state per slot, never a key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "relay/key_check.h"
#include "shell/facility.h"

namespace keyloom::lib {

struct KeyCheckOptions {
  std::string origin;  // the relay's origin
  // Extra CA certificates: test builds only.
  std::optional<std::string> ca_file;
  std::uint64_t timeout_ms = 20000;
};

// What the page shows for a verdict: "works", "refused" (the key), "relayError",
// "network", "timeout", "certificate" or "proxy" (the way to the relay).
std::string_view window_state(const relay::RelayVerdict& verdict);

// {"slots": [{"id", "label", "state", "status", "missingModels"}]}: the slots
// with a saved key, in slot order.
class KeyCheckFacility : public shell::Facility {
 public:
  explicit KeyCheckFacility(KeyCheckOptions options) : options_(std::move(options)) {}
  void register_operations(shell::OperationRegistry& registry) override;

 private:
  KeyCheckOptions options_;
};

}  // namespace keyloom::lib
