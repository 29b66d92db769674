// Asks the relay whether saved keys work: for each key one GET of the model
// list, in the protocol of the key's provider, through the shared HTTPS
// client (src/http) (certificate checks always on, https only, a time-out). The
// answer says whether the key is accepted and which of the models Keyloom
// configures the relay does not list. No text this unit makes holds a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"

namespace keyloom::relay {

// How a provider's API names its key and lists its models.
enum class RelayProtocol {
  kGemini,     // GET /v1beta/models, x-goog-api-key
  kOpenAi,     // GET /v1/models, Authorization: Bearer
  kAnthropic,  // GET /v1/models, x-api-key and anthropic-version
};

// The anthropic-version the model-list request names.
inline constexpr std::string_view kAnthropicVersion = "2023-06-01";

// The largest answer read; model lists are a few kilobytes.
inline constexpr std::size_t kRelayAnswerLimit = 4u << 20;

struct RelayProbe {
  RelayProtocol protocol = RelayProtocol::kOpenAi;
  std::optional<std::string> key;      // none: the slot is not asked
  std::vector<std::string> model_ids;  // the models configured for the slot
};

struct RelayCheckOptions {
  std::string origin;  // "https://host[:port]", no trailing slash
  std::uint64_t timeout_ms = 20000;
  // Extra trusted CA certificates: tests only (see http::HttpClientOptions::ca_file).
  std::optional<std::string> ca_file;
};

struct RelayVerdict {
  enum class Kind {
    kNoKey,         // nothing asked
    kWorks,         // 200 with a model list
    kRefused,       // 401 or 403: the relay does not accept the key
    kUnreachable,   // no answer: connection, TLS, time-out; `detail` is the reason
    kBadStatus,     // another status; `detail` is the start of the body
    kNotJson,       // 200, but the body is not JSON; `detail` is its start
    kNotModelList,  // 200 and JSON, but no model list of the protocol's shape
    kTooLarge,      // the answer is larger than kRelayAnswerLimit
  };
  Kind kind = Kind::kNoKey;
  http::HttpError::Cause cause = http::HttpError::Cause::kOther;  // kUnreachable: what failed
  http::ProxyUsed proxy;  // kUnreachable: the proxy the request went through
  long status = 0;        // the HTTP status, when an answer came
  std::string detail;
  std::vector<std::string> missing_models;  // kWorks: configured ids the relay does not list
};

// Whether the verdict counts as a failing key (anything but kNoKey and kWorks).
bool is_failure(const RelayVerdict& verdict);

// The request of one probe.
struct RelayRequest {
  std::string url;
  http::HeaderList headers;
};
RelayRequest relay_request(std::string_view origin, RelayProtocol protocol, std::string_view key);

// What an answer means. `key` is taken out of every text of the verdict.
RelayVerdict classify_answer(const RelayProbe& probe, long status, std::string_view body);

// `text` with every occurrence of `key` replaced by "***".
std::string redact(std::string text, std::string_view key);

// Asks for every probe with a key, all at once; verdicts in probe order.
std::vector<RelayVerdict> check_relay(const std::vector<RelayProbe>& probes,
                                      const RelayCheckOptions& options);

}  // namespace keyloom::relay
