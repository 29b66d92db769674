/*
 * Sends one model-list request per key and sorts what comes back into a verdict. check_relay
 * starts a task for each probe that has a key; the task runs ask, which builds the request,
 * gathers the body and hands it to classify_answer. The tasks share one client and read the
 * caller's probes and options by reference, so their futures must be finished before check_relay
 * returns. Text from a request or its answer goes through redact before it becomes a verdict's
 * detail.
 */
#include "relay/key_check.h"

#include <algorithm>
#include <exception>
#include <future>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

namespace keyloom::relay {
namespace {

// How much of an unexpected body the verdict quotes.
constexpr std::size_t kExcerptBytes = 160;

// Thrown by the body callback in ask and caught there, which keeps an oversized answer apart from
// the failures the client returns.
struct AnswerTooLarge {};

// The start of a body on one line: control characters and runs of white
// space become one blank, and the cut falls between UTF-8 characters.
std::string excerpt(std::string_view body) {
  std::string out;
  for (char ch : body) {
    const auto c = static_cast<unsigned char>(ch);
    const bool blank = c < 0x20 || c == 0x7F || c == ' ';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += ch;
    }
    // Stopping one byte past the limit is enough: out[kExcerptBytes] then exists, and the cut
    // below needs to look at it.
    if (out.size() > kExcerptBytes) break;
  }
  if (out.size() > kExcerptBytes) {
    // Bytes of the form 10xxxxxx continue a character. If a three-byte character starts at 159,
    // byte 160 is such a byte, so the cut moves back to 159 and drops the whole character.
    std::size_t cut = kExcerptBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "…";
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The model ids an answer lists, or nothing when it has not the protocol's
// shape: Gemini {"models": [{"name": "models/ID"}]}, the others
// {"data": [{"id": "ID"}]}.
std::optional<std::set<std::string>> offered_models(RelayProtocol protocol,
                                                    const nlohmann::json& answer) {
  const bool gemini = protocol == RelayProtocol::kGemini;
  const char* list_name = gemini ? "models" : "data";
  const char* id_name = gemini ? "name" : "id";
  if (!answer.is_object()) return std::nullopt;
  auto list = answer.find(list_name);
  if (list == answer.end() || !list->is_array()) return std::nullopt;
  std::set<std::string> ids;
  for (const auto& model : *list) {
    // An entry of the wrong shape is skipped rather than failing the list, so an empty array still
    // counts as a model list.
    if (!model.is_object()) continue;
    auto id = model.find(id_name);
    if (id == model.end() || !id->is_string()) continue;
    std::string text = id->get<std::string>();
    // "models/abc" becomes "abc", the form the configured ids are compared in; 7 is the length of
    // the prefix.
    if (gemini && text.rfind("models/", 0) == 0) text.erase(0, 7);
    ids.insert(std::move(text));
  }
  return ids;
}

// Needs probe.key to be set, as it is dereferenced without a test; check_relay skips probes
// without one.
RelayVerdict ask(const http::HttpClient& client, const RelayCheckOptions& options,
                 const RelayProbe& probe) {
  const RelayRequest request = relay_request(options.origin, probe.protocol, *probe.key);
  long status = 0;
  std::string body;
  http::HttpStatus got = Ok{};
  try {
    got = client.get(
        request.url, request.headers,
        [&](const http::ResponseHead& head) {
          status = head.status;
          return true;
        },
        [&](std::string_view piece) {
          // Checked before appending, so the body held in memory never grows past
          // kRelayAnswerLimit.
          if (body.size() + piece.size() > kRelayAnswerLimit) throw AnswerTooLarge{};
          body.append(piece);
          return true;
        });
  } catch (const AnswerTooLarge&) {
    RelayVerdict verdict;
    verdict.kind = RelayVerdict::Kind::kTooLarge;
    verdict.status = status;
    return verdict;
  }
  if (!got) {
    RelayVerdict verdict;
    verdict.kind = RelayVerdict::Kind::kUnreachable;
    verdict.cause = got.failure().cause;
    verdict.proxy = got.failure().proxy;
    // Only a failure while reading the body comes after a status line; for the other kinds the
    // verdict reports 0.
    verdict.status = got.failure().kind == http::HttpError::Kind::kBody ? status : 0;
    verdict.detail = redact(got.error(), *probe.key);
    return verdict;
  }
  return classify_answer(probe, status, body);
}

}  // namespace

bool is_failure(const RelayVerdict& verdict) {
  return verdict.kind != RelayVerdict::Kind::kNoKey && verdict.kind != RelayVerdict::Kind::kWorks;
}

RelayRequest relay_request(std::string_view origin, RelayProtocol protocol, std::string_view key) {
  RelayRequest request;
  const std::string base(origin);
  const std::string k(key);
  switch (protocol) {
    case RelayProtocol::kGemini:
      request.url = base + "/v1beta/models";
      request.headers = {{"x-goog-api-key", k}};
      break;
    case RelayProtocol::kOpenAi:
      request.url = base + "/v1/models";
      request.headers = {{"Authorization", "Bearer " + k}};
      break;
    case RelayProtocol::kAnthropic:
      request.url = base + "/v1/models";
      request.headers = {{"x-api-key", k}, {"anthropic-version", std::string(kAnthropicVersion)}};
      break;
  }
  request.headers.emplace_back("Accept", "application/json");
  return request;
}

std::string redact(std::string text, std::string_view key) {
  if (key.empty()) return text;
  std::size_t pos = 0;
  while ((pos = text.find(key, pos)) != std::string::npos) {
    text.replace(pos, key.size(), "***");
    // Resumes after the inserted stars. Without this step a key of "*" would be found again in its
    // own replacement and the loop would not end.
    pos += 3;
  }
  return text;
}

RelayVerdict classify_answer(const RelayProbe& probe, long status, std::string_view body) {
  RelayVerdict verdict;
  verdict.status = status;
  const std::string_view key = probe.key ? std::string_view(*probe.key) : std::string_view();
  // The key is taken out before the cut, so no part of it can remain.
  auto quoted = [&] { return excerpt(redact(std::string(body), key)); };
  // The status is judged before the body is parsed, so an error page sent with a 403 is a refusal
  // and not kNotJson. No body text is quoted here.
  if (status == 401 || status == 403) {
    verdict.kind = RelayVerdict::Kind::kRefused;
    return verdict;
  }
  if (status != 200) {
    verdict.kind = RelayVerdict::Kind::kBadStatus;
    verdict.detail = quoted();
    return verdict;
  }
  // With exceptions off, a syntax error yields a discarded value, tested next.
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) {
    verdict.kind = RelayVerdict::Kind::kNotJson;
    verdict.detail = quoted();
    return verdict;
  }
  auto offered = offered_models(probe.protocol, answer);
  if (!offered) {
    verdict.kind = RelayVerdict::Kind::kNotModelList;
    verdict.detail = quoted();
    return verdict;
  }
  verdict.kind = RelayVerdict::Kind::kWorks;
  // Missing models do not change the kind: a key whose configured ids are all absent still gets
  // kWorks, with those ids listed.
  for (const auto& id : probe.model_ids) {
    if (offered->count(id) == 0) verdict.missing_models.push_back(id);
  }
  return verdict;
}

std::vector<RelayVerdict> check_relay(const std::vector<RelayProbe>& probes,
                                      const RelayCheckOptions& options) {
  std::vector<RelayVerdict> verdicts(probes.size());
  http::HttpClientOptions http;
  http.timeout_ms = options.timeout_ms;
  http.ca_file = options.ca_file;
  http.follow_redirects = false;  // the key travels in headers a redirect would pass on
  auto client = http::HttpClient::create(std::move(http));
  // Declared after `client` so that it is destroyed first. A future from std::async waits for its
  // task on destruction, so even when an exception leaves this function no task outlives the
  // client it uses.
  std::vector<std::future<RelayVerdict>> pending(probes.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    // A skipped probe keeps the default kNoKey verdict and an invalid future, which the collecting
    // loop passes over.
    if (!probes[i].key) continue;
    if (!client) {
      verdicts[i].kind = RelayVerdict::Kind::kUnreachable;
      verdicts[i].detail = client.error();
      continue;
    }
    const RelayProbe& probe = probes[i];
    // Turns standard exceptions into a verdict, so one failing probe does not make get() throw and
    // lose the others' results. The same lambda serves both the task and the direct call below.
    auto run = [&client, &options, &probe] {
      try {
        return ask(*client, options, probe);
      } catch (const std::exception& e) {  // out of memory, most likely
        RelayVerdict verdict;
        verdict.kind = RelayVerdict::Kind::kUnreachable;
        verdict.detail = redact(e.what(), *probe.key);
        return verdict;
      }
    };
    try {
      pending[i] = std::async(std::launch::async, run);
    } catch (const std::system_error&) {  // no thread to spare: ask in turn
      verdicts[i] = run();
    }
  }
  // Waits in index order, whatever order the tasks finish in; verdicts[i] therefore belongs to
  // probes[i].
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (pending[i].valid()) verdicts[i] = pending[i].get();
  }
  return verdicts;
}

}  // namespace keyloom::relay
