/*
 * Starts a private OpenCode server on the loopback address behind a fresh password and asks it
 * over HTTP for its configuration, providers and agents. The child's output is watched until it
 * names its address, and the three requests then go there in turn. Failures take two paths: a
 * server that exits early or a failed /config request yields an answer carrying error text, while
 * a timeout, too much output or a later failed request is returned as Err. Time spent on starting
 * is taken off the HTTP timeout.
 */
#include "ask/ask_server.h"

#include <cctype>

#include "http/http_client.h"
#include "platform/processes/child_process.h"
#include "secure/basic_auth.h"
#include "secure/random.h"

namespace keyloom::ask {
namespace {

using Clock = std::chrono::steady_clock;

// "… listening on http://127.0.0.1:4096" as both its lines print it.
std::optional<std::string> listening_url(std::string_view output) {
  constexpr std::string_view kMark = "listening on http://127.0.0.1:";
  const std::size_t at = output.find(kMark);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t end = at + kMark.size();
  // A port has at most five digits, so the scan stops there.
  while (end < output.size() && end - at - kMark.size() < 5 &&
         std::isdigit(static_cast<unsigned char>(output[end])))
    ++end;
  // Digits that run to the end of the output may be half a port, "40" of "4096", so a match needs
  // one more character after them.
  if (end == at + kMark.size() || end == output.size()) return std::nullopt;  // not whole yet
  return std::string(output.substr(at + 13, end - at - 13));
}

// What OpenCode printed as it stopped: colour codes removed, its warnings
// and blank lines left out.
std::string error_text(std::string_view output) {
  std::string plain;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < output.size() &&
             (std::isdigit(static_cast<unsigned char>(output[j])) || output[j] == ';'))
        ++j;
      // A sequence is dropped if it is digits and semicolons closed by 'm', such as ESC[31m; the
      // loop's ++i then steps past the 'm'. Other escape sequences are copied through.
      if (j < output.size() && output[j] == 'm') {
        i = j;
        continue;
      }
    }
    plain.push_back(output[i]);
  }
  std::string out;
  std::size_t at = 0;
  // The size is tested before each line, so the last line is taken whole and may carry the text
  // past 2000 characters.
  while (at < plain.size() && out.size() < 2000) {
    std::size_t end = plain.find('\n', at);
    if (end == std::string::npos) end = plain.size();
    const std::string line = plain.substr(at, end - at);
    at = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string::npos || line.rfind("Warning:", 0) == 0)
      continue;
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

// OpenCode 1's answer to a configuration it refuses, {"name", "data": {"path",
// "message"}}, as one text; anything else as it came.
std::string refusal_text(const std::string& error) {
  // get_json words a failure as "HTTP 400 from URL: " and then the body. The colons inside the URL
  // are not followed by a blank and a brace, so this finds the body, and adding 2 lands on its
  // brace.
  const std::size_t body = error.find(": {");
  if (body == std::string::npos) return error;
  // With exceptions off, text that does not parse gives a discarded value; that is no object, so
  // the error goes back as it came.
  Json parsed = Json::parse(error.substr(body + 2), nullptr, false);
  if (!parsed.is_object() || !parsed.contains("name")) return error;
  std::string out = parsed["name"].is_string() ? parsed["name"].get<std::string>() : "Error";
  const Json data = parsed.value("data", Json::object());
  if (data.is_object()) {
    if (data.contains("path") && data["path"].is_string())
      out += ": " + data["path"].get<std::string>();
    if (data.contains("message") && data["message"].is_string())
      out += ": " + data["message"].get<std::string>();
  }
  return out;
}

// The body is collected whatever the status, because the error for a status other than 200 quotes
// its first 400 characters and refusal_text reads the server's own message out of them.
Result<Json> get_json(const http::HttpClient& client, const std::string& url,
                      const std::string& authorization) {
  std::string body;
  long status = 0;
  bool too_large = false;
  http::HttpStatus done = client.get(
      url, {{"Authorization", authorization}},
      [&](const http::ResponseHead& head) {
        status = head.status;
        return true;
      },
      [&](std::string_view piece) {
        // Tested before appending, so body never grows beyond kMaxAnswerBytes.
        if (body.size() + piece.size() > kMaxAnswerBytes) {
          too_large = true;
          return false;
        }
        body.append(piece);
        return true;
      });
  if (!done) return Err(done.error());
  if (too_large) return Err("the answer of " + url + " is larger than the limit");
  if (status != 200)
    return Err("HTTP " + std::to_string(status) + " from " + url + ": " + body.substr(0, 400));
  Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return Err("the answer of " + url + " is not JSON");
  return parsed;
}

}  // namespace

Result<ServerAnswer> ask_server(const std::filesystem::path& opencode,
                                const std::optional<std::filesystem::path>& folder,
                                std::chrono::milliseconds limit) {
  // Fixed before the launch, so starting the child and the requests draw on the same limit.
  const Clock::time_point deadline = Clock::now() + limit;
  TRY_ASSIGN(std::string password, secure::random_hex(24));
  ChildLaunch launch;
  launch.program = opencode;
  // With port 0 the caller does not know the port in advance; it is learned from the line the
  // child prints.
  launch.args = {"serve", "--pure", "--hostname", "127.0.0.1", "--port", "0"};
  launch.directory = folder;
  launch.variables = {{"OPENCODE_SERVER_PASSWORD", password},
                      {"OPENCODE_DISABLE_MODELS_FETCH", "1"},
                      {"OPENCODE_DISABLE_AUTOUPDATE", "1"},
                      // Its own database in memory: the user's stays untouched, and an
                      // OpenCode the user is running holds no lock against this one.
                      {"OPENCODE_DB", ":memory:"}};
  launch.output_limit = kMaxOutputBytes;
  TRY_ASSIGN(std::unique_ptr<ChildProcess> server, ChildProcess::start(launch));
  // The predicate is the same function that extracts the URL below, so a match means there is a
  // whole address to extract.
  const ChildProcess::Stop stop = server->read_until(
      [](std::string_view out) { return listening_url(out).has_value(); }, deadline);
  ServerAnswer answer;
  // Exiting before it listens is an answer about the configuration rather than a failure to ask,
  // so the printed text is returned as a result.
  if (stop == ChildProcess::Stop::kExited) {
    answer.error = error_text(server->output());
    return answer;
  }
  if (stop != ChildProcess::Stop::kMatched) {
    return Err(stop == ChildProcess::Stop::kTimedOut
                   ? "OpenCode did not start in time"
                   : "OpenCode printed too much before it started");
  }
  // Dereferenced without a check: kMatched means listening_url has already found an address in
  // this output.
  const std::string url = *listening_url(server->output());
  http::HttpClientOptions options;
  options.allow_plain_http = true;
  // A redirect therefore arrives as a status other than 200, which get_json turns into an error.
  options.follow_redirects = false;
  options.direct = true;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The child may have used up nearly all the time, leaving zero or less; at least 1 ms is passed,
  // which also keeps a negative count from wrapping to a huge unsigned value.
  options.timeout_ms = static_cast<std::uint64_t>(std::max<long long>(left.count(), 1));
  // Whole seconds, cut down and then raised by one: 2500 ms gives 3, and a limit under a second
  // gives 1, not 0.
  options.stall_limit_s = static_cast<std::uint32_t>(limit.count() / 1000 + 1);
  TRY_ASSIGN(http::HttpClient client, http::HttpClient::create(options));
  const std::string authorization = secure::basic_authorization("opencode", password);
  // Asked first, since a refused configuration shows here and has to become answer.error before
  // the other requests can fail on it.
  Result<Json> config = get_json(client, url + "/config", authorization);
  if (!config) {
    // OpenCode 1 answers a configuration it refuses with an error of its own.
    answer.error = refusal_text(config.error());
    return answer;
  }
  TRY_ASSIGN(answer.providers, get_json(client, url + "/config/providers", authorization));
  TRY_ASSIGN(answer.agents, get_json(client, url + "/agent", authorization));
  answer.config = std::move(*config);
  // Set last, once all three parts are filled in; summarize reads them only when this is true.
  answer.started = true;
  return answer;
}

}  // namespace keyloom::ask
