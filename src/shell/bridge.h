// The native end of the page's bridge, free of any window code: checks who
// sent a message, routes it to the program's commands or to a facility
// operation, applies the permission set and answers with an envelope the
// injected script turns back into a resolved value or a plain-string error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/facility.h"
#include "shell/permissions.h"

namespace keyloom::shell {

// The program's own commands. Answers nothing for a name it does not know.
using CommandHandler =
    std::function<std::optional<Result<Json>>(std::string_view name, const Json& args)>;

using Reply = std::function<void(const Result<Json>&)>;
using Task = std::function<void()>;
// Runs a task once the window has put on screen what the page drew before
// sending the message (the busy state of a command that writes).
using AfterPaint = std::function<void(Task)>;

struct Sender {
  std::string label;  // the window's label
  std::string uri;    // the web view's current address
};

struct BridgeDeps {
  std::string token;  // the per-start secret every message must carry
  const OperationRegistry* registry = nullptr;
  const PermissionSet* permissions = nullptr;
  CommandHandler commands;
  ShellServices* shell = nullptr;
  // Starts a task on another thread, or says why it cannot (too many under
  // way, no thread to be had).
  std::function<Status(Task)> run_on_worker;
  std::function<void(Task)> run_on_main;  // hands a task to the main loop, in order
};

// No call of the page comes near these; past them a message is refused
// with an answer, so the page never waits for one that will not come.
inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{4} * 1024 * 1024;
inline constexpr std::size_t kMaxBridgeNesting = 64;

// The call number at the very start of a WebView2 transport message
// ({"id":N,...}), read without parsing the rest: an oversized message is
// still answered. Nothing when the message does not start so.
std::optional<std::uint64_t> leading_call_id(std::string_view message);

class Bridge {
 public:
  explicit Bridge(BridgeDeps deps) : deps_(std::move(deps)) {}

  // `message` is the JSON text {"token": t, "command": name, "args": {...}}
  // posted by the injected script. `reply` is called once, on the main thread.
  // Nothing thrown by a command or an operation (allocation failure
  // included) leaves here: it becomes an error answer for the page. A
  // message over kMaxBridgeMessageBytes or nested deeper than
  // kMaxBridgeNesting is answered with an error before it is parsed.
  // With `after_paint`, a command of the settings' paint-first set waits
  // for it (and is checked again when it runs); everything else runs now.
  void handle(const Sender& sender, std::string_view message, const Reply& reply,
              const AfterPaint& after_paint = {}) const noexcept;

 private:
  // The answer, or nothing when the work went to a worker thread, which
  // replies itself.
  std::optional<Result<Json>> route(const Sender& sender, std::string_view message,
                                    const Reply& reply, const AfterPaint& after_paint,
                                    std::string& command) const;

  BridgeDeps deps_;
};

// {"ok":true,"value":...} or {"ok":false,"error":"..."}; an envelope that
// cannot be made (no memory) becomes the error "out of memory".
std::string reply_envelope(const Result<Json>& result) noexcept;

std::string not_found_text(std::string_view command);
std::string not_allowed_text(std::string_view command);
std::string failed_text(std::string_view command, std::string_view reason);
std::string refused_text(std::string_view command, std::string_view reason);

}  // namespace keyloom::shell
