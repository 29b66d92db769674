// update check: the updater's check, for looking at what the window would
// offer. It lives in its own program, keyloom-cli-update, which `keyloom-cli
// update check` starts: the HTTP client's libraries take several milliseconds
// to load, and the other commands (update verify among them) should not pay
// for them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "cli/update_group.h"
#include "config/build_settings.h"
#include "http/http_client.h"
#include "updater/settings.h"
#include "updater/update_check.h"

namespace keyloom::cli {

namespace {

// Release notes keep their own line breaks; every other control in them is shown.
std::string notes_text(std::string_view notes) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = notes.find('\n', from);
    std::string_view line = notes.substr(from, end == std::string_view::npos ? end : end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += terminal_text(line);
    if (end == std::string_view::npos) return out;
    out += '\n';
    from = end + 1;
  }
}

using Cause = http::HttpError::Cause;

// "https://host:port/path" -> "host:port": how a message names an endpoint.
std::string host_of(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  return url.substr(start, url.find('/', start) - start);
}

// Why one endpoint gave no release, in the user's words.
std::string endpoint_reason(const updater::EndpointFailure& f) {
  // The order decides: a bad manifest outranks the status, and the cause counts only when the
  // status is 0. So 503 is a server error, while 404 is a bad answer.
  if (f.bad_manifest) return endpoint_bad_manifest();
  if (f.status != 0) {
    if (f.status >= 500) return endpoint_server_error(static_cast<int>(f.status));
    return endpoint_bad_answer(static_cast<int>(f.status));
  }
  // A failure without a cause is treated as kOther, which leaves the switch for the general "no
  // answer" text.
  switch (f.cause.value_or(Cause::kOther)) {
    case Cause::kResolve:
      return endpoint_not_resolved();
    case Cause::kConnect:
      return endpoint_not_connected();
    case Cause::kTimeout:
      return endpoint_timed_out();
    case Cause::kTls:
      return endpoint_tls_failed();
    case Cause::kProxy:
      return proxy_failed(f.proxy);
    case Cause::kOther:
      break;
  }
  return endpoint_no_answer();
}

// Builds the message lines and the JSON entries in one pass, so both give the same reason for an
// endpoint.
int check_failed(const std::string& detail, const std::vector<updater::EndpointFailure>& failures,
                 bool json) {
  std::vector<std::string> lines;
  nlohmann::ordered_json endpoints = nlohmann::ordered_json::array();
  for (const auto& f : failures) {
    const std::string reason = endpoint_reason(f);
    lines.push_back(endpoint_line(terminal_text(host_of(f.url)), reason));
    // The JSON entry takes the URL and message unescaped, and a status of 0 becomes null.
    endpoints.push_back({{"url", f.url},
                         {"status", f.status != 0 ? nlohmann::ordered_json(f.status) : nullptr},
                         {"reason", reason},
                         {"detail", f.message}});
  }

  if (json) {
    nlohmann::ordered_json error;
    // With no endpoint failures, the detail is the only explanation, so the message itself carries
    // it.
    error["message"] = failures.empty() ? update_check_failed(detail) : update_check_failed();
    error["detail"] = detail;
    error["endpoints"] = std::move(endpoints);
    print_json({{"error", std::move(error)}});
  }
  // Reached with --json too: the error object is printed first, and the exit code comes from here.
  return failure(failures.empty() ? update_check_failed(terminal_text(detail))
                                  : update_check_failed(lines));
}

int run_update_check(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json"}, {"--timeout"});
  if (auto done = check_args(self, parsed, 0)) return *done;

  updater::CheckOptions options;
  options.timeout_ms = 20000;
  if (auto it = parsed.values.find("--timeout"); it != parsed.values.end()) {
    std::optional<std::uint64_t> ms = positive_milliseconds(it->second);
    if (!ms) return usage_error(self, timeout_not_positive());
    options.timeout_ms = *ms;
  }

  auto settings = updater::validate_settings(updater::builtin_update_settings());
  if (!settings.ok()) return failure(settings.error());
  std::vector<updater::EndpointFailure> failures;
  // The options hold only a pointer, so the vector must outlive the check; check_failed then reads
  // it.
  options.failures = &failures;
  // Two layers: an error means the check failed, an empty optional that there is nothing to offer.
  // Hence the double dereference below.
  auto update = updater::check_for_update(*settings, options);
  if (!update.ok()) return check_failed(update.error(), failures, parsed.has("--json"));

  if (parsed.has("--json")) {
    if (!update->has_value()) {
      // Prints a JSON null, so --json output is never empty on success.
      print_json(nullptr);
    } else {
      nlohmann::ordered_json handle = updater::handle_json(**update, 0);
      handle.erase("rid");  // a window-side resource id; meaningless here
      print_json(handle);
    }
  } else if (!update->has_value()) {
    std::cout << already_latest(build::kVersion) << "\n";
  } else {
    const updater::Update& u = **update;
    std::cout << new_version(terminal_text(u.version), u.current_version);
    if (u.date) std::cout << released_on(terminal_text(*u.date));
    std::cout << "\n";
    if (u.body && !u.body->empty()) std::cout << "\n" << notes_text(*u.body) << "\n";
  }
  // Also 0 when no update was found; a script has to read the output to tell the two apart.
  return 0;
}

}  // namespace

int run_update_main(const std::vector<std::string>& args) {
  static const Subcommand update{"update", nullptr, "", kUpdateHelp};
  static const Subcommand check{"update check", run_update_check, kUpdateCheckSummary,
                                kUpdateCheckHelp};
  // The empty test must come first, as front() on an empty vector is undefined. {"check",
  // "--json"} hands on {"--json"}.
  if (args.empty() || args.front() != "check")
    return usage_error(update, unknown_update_subcommand());
  return run_update_check(check, std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace keyloom::cli
