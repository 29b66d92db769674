#include "http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "base/text.h"
#include "config/build_settings.h"
#include "platform/system/system_proxy.h"

namespace keyloom::http {
namespace {

// libcurl's code, and the proxy's answer to CONNECT, as the failure's cause.
// Through a proxy the connection that failed is the one to the proxy.
HttpError::Cause failure_cause(CURLcode rc, long proxy_status, bool through_proxy) {
  if (proxy_status != 0 && proxy_status != 200) return HttpError::Cause::kProxy;
  if (through_proxy && rc == CURLE_COULDNT_CONNECT) return HttpError::Cause::kProxy;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return HttpError::Cause::kResolve;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::Cause::kProxy;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return HttpError::Cause::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Cause::kTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return HttpError::Cause::kTls;
    default:
      return HttpError::Cause::kOther;
  }
}

// call_once also makes a second thread wait until the first has finished the initialisation, so no
// thread goes on with libcurl half set up.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The characters HTTP allows in a header name. Space, colon and line breaks are not among them, so
// a name cannot run into its value or into another line.
bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A header line the caller's data cannot break out of: a token name, and a
// value without control characters (which would let a value start a second
// header or end the request head).
std::optional<std::string> header_problem(const std::string& name, const std::string& value) {
  if (name.empty()) return std::string("builder error: empty header name");
  for (unsigned char c : name) {
    if (!is_token_char(c)) return "builder error: invalid header name `" + name + "`";
  }
  // The unsigned type matters: where char is signed, bytes from 0x80 up, as in UTF-8 text, would
  // be negative and fail the test for control characters.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return "builder error: invalid value for header `" + name + "`";
    }
  }
  return std::nullopt;
}

// Returns a message for a proxy URL that cannot be used, or nullopt. CURLU_NON_SUPPORT_SCHEME lets
// the parser accept unfamiliar schemes, so that the list below decides on them. No default scheme
// is requested, so "proxy:8080" already fails in the parser.
std::optional<std::string> proxy_problem(const std::string& proxy) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::string("builder error: out of memory");
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    return std::string("builder error: invalid proxy URL: ") + curl_url_strerror(rc);
  }
  char* part = nullptr;
  std::string scheme;
  // libcurl allocates the string it hands back: it is copied, then released with curl_free, which
  // accepts null when the call failed.
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = part;
  curl_free(part);
  part = nullptr;
  std::string host;
  if (curl_url_get(url.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK && part) host = part;
  curl_free(part);
  scheme = ascii_lower(scheme);
  static constexpr std::string_view kSchemes[] = {"http",    "https",  "socks4",
                                                  "socks4a", "socks5", "socks5h"};
  bool known = false;
  for (std::string_view s : kSchemes) known = known || s == scheme;
  if (!known) return "builder error: unsupported proxy scheme `" + scheme + "`";
  if (host.empty()) return std::string("builder error: the proxy URL has no host");
  return std::nullopt;
}

// Whether the user set one of the proxy variables libcurl reads (read as
// libcurl reads them); then they decide, as they always have.
bool proxy_variables_set() {
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    std::unique_ptr<char, decltype(&curl_free)> value(curl_getenv(name), &curl_free);
    if (value && *value != '\0') return true;
  }
  return false;
}

// The proxy for one request: the caller's, else the variables', else what the
// system's setting says now.
ProxyUsed choose_proxy(const HttpClientOptions& options, const std::string& url) {
  using Source = ProxyUsed::Source;
  if (options.direct) return {};
  if (options.proxy) return {Source::kGiven, *options.proxy};
  if (proxy_variables_set()) return {Source::kVariables, {}};
  std::optional<std::string> system = system_proxy_for(url);
  if (system && !proxy_problem(*system)) return {Source::kSystem, *system};
  return {};
}

// The state of one get() call, which both callbacks reach through their user pointer. block starts
// anew with each response of a redirect chain, while head_delivered, stopped and failure are never
// cleared once set.
struct Transfer {
  CURL* easy = nullptr;
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  ResponseHead block;  // head of the response being received
  // Whether the current block has a Location header with a value.
  bool block_redirects = false;
  bool following = true;  // libcurl follows redirects
  bool head_delivered = false;
  // Also set when the chunk handler declines more data or the expected length is reached; get()
  // returns Ok in all these cases.
  bool stopped = false;                   // the head handler declined the body
  bool own_framing = false;               // lenient_content_length: the length is checked here
  std::optional<std::uint64_t> expected;  // the final response's length, when own_framing
  std::uint64_t received = 0;
  std::exception_ptr failure;  // thrown by a handler; rethrown after the transfer
};

// Returns whether the transfer should go on to the body. head_delivered is set before the handler
// runs, so a handler that throws is not called a second time.
bool deliver_head(Transfer& t) {
  t.head_delivered = true;
  try {
    if (!(*t.on_head)(t.block)) {
      t.stopped = true;
      return false;
    }
  } catch (...) {
    // An exception must not unwind through libcurl's C code, so it is kept until get() has control
    // again.
    t.failure = std::current_exception();
    return false;
  }
  if (t.own_framing) {
    // A missing or unreadable length leaves expected empty; the body then lasts until the
    // connection ends.
    if (const std::string* length = t.block.header("Content-Length")) {
      t.expected = parse_content_length(*length);
    }
    if (t.expected == std::uint64_t{0}) {  // complete already; the connection may stay open
      t.stopped = true;
      return false;
    }
  }
  return true;
}

// libcurl calls this for each complete header line, including the status line and the blank line
// that ends a head. Returning n continues; any other count aborts the transfer. The data has no
// terminating zero, hence the string_view with its length.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t.head_delivered) return n;  // trailers of a chunked body
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line discards what an interim or redirect response left behind: after a 301 and
  // then a 200, the caller sees only the headers of the 200.
  if (line.substr(0, 5) == "HTTP/") {
    t.block = ResponseHead{};
    t.block_redirects = false;
    return n;
  }
  if (line.empty()) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    t.block.status = code;
    if (code < 200) return n;  // an interim response; the real head follows
    // A redirect with a target is followed by libcurl (or fails the
    // transfer); only the response after it is the caller's.
    if (t.following && code >= 300 && code < 400 && code != 304 && t.block_redirects) return n;
    // n includes the line ending that was stripped above, so it is not zero even for a blank line,
    // and returning 0 does abort.
    return deliver_head(t) ? n : 0;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // libcurl does not follow an empty Location, so it must not count here either; a 302 with one is
  // delivered as the final response.
  if (ascii_iequals(name, "location") && !value.empty()) t.block_redirects = true;
  t.block.headers.emplace_back(std::string(name), std::string(value));
  return n;
}

// Passes body data to the chunk handler under the same return convention as on_header_line.
std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t.head_delivered) return n;  // body of a redirect that is being followed
  if (t.stopped || t.failure) return 0;
  // With an expected length the piece is cut to what is left: at 8 of 10 bytes received, a 5-byte
  // piece passes on 2, and the transfer then ends.
  std::size_t take = n;
  if (t.expected)
    take = static_cast<std::size_t>(std::min<std::uint64_t>(n, *t.expected - t.received));
  try {
    if (!(*t.on_chunk)(std::string_view(data, take))) {
      t.stopped = true;
      return 0;
    }
  } catch (...) {
    t.failure = std::current_exception();
    return 0;
  }
  t.received += take;
  if (t.expected && t.received == *t.expected) {
    t.stopped = true;  // the whole body, whatever else the connection carries
    return 0;
  }
  return n;
}

}  // namespace

std::string user_agent() { return "keyloom-updater/" + std::string(build::kVersion); }

bool has_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) return true;
  }
  return false;
}

// Accepts decimal digits after at most one plus sign: "+42" gives 42, while "42, 42", an empty
// text or a number beyond 64 bits gives nullopt.
std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the next line cannot wrap. After 1844674407370955161 a digit 5
    // still fits, giving UINT64_MAX, and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The first match wins when a name is repeated, and case is ignored. The pointer refers into
// headers, so it is valid only while that list is unchanged.
const std::string* ResponseHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) return &value;
  }
  return nullptr;
}

// Checks the proxy up front, so that a bad one fails here and not at the first request.
Result<HttpClient> HttpClient::create(HttpClientOptions options) {
  global_init_once();
  if (options.proxy) {
    if (auto problem = proxy_problem(*options.proxy)) return Err(*problem);
  }
  return HttpClient(std::move(options));
}

HttpStatus HttpClient::get(const std::string& url, const HeaderList& headers,
                           const HeadHandler& on_head, const ChunkHandler& on_chunk) const {
  global_init_once();
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, &curl_slist_free_all);
  HeaderList sent = headers;
  // A body of unknown length ends with the connection.
  if (options_.lenient_content_length && !has_header(sent, "Connection")) {
    sent.emplace_back("Connection", "close");
  }
  for (const auto& [name, value] : sent) {
    if (auto problem = header_problem(name, value)) {
      return HttpError{HttpError::Kind::kBuilder, *problem};
    }
    // "Name:" alone would make libcurl drop the header; "Name;" sends it empty.
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr)
      return HttpError{HttpError::Kind::kBuilder, "builder error: out of memory"};
    // `grown` is the whole list with the line appended: it takes over.
    static_cast<void>(list.release());
    list.reset(grown);
  }

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return HttpError{HttpError::Kind::kBuilder, "builder error: out of memory"};
  CURL* h = easy.get();
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.easy = h;
  t.on_head = &on_head;
  t.on_chunk = &on_chunk;
  t.following = options_.follow_redirects;
  t.own_framing = options_.lenient_content_length;
  const std::string agent = user_agent();

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, options_.allow_plain_http ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Verification is never switched off, whatever the settings say.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (options_.ca_file) {
    curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file->c_str());
    curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, options_.ca_file->c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
  if (options_.timeout_ms) {
    // libcurl reads 0 as "no limit"; a zero limit means the opposite.
    const std::uint64_t ms = *options_.timeout_ms == 0 ? 1 : *options_.timeout_ms;
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(ms > 0x7fffffffULL ? 0x7fffffffULL : ms));
  }
  // "Nothing for stall_limit_s seconds": below one byte per second over that span.
  const long stall = static_cast<long>(options_.stall_limit_s == 0 ? 1 : options_.stall_limit_s);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT,
                   static_cast<long>(options_.low_speed_bytes == 0 ? 1 : options_.low_speed_bytes));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, stall);
  const ProxyUsed proxy = choose_proxy(options_, url);
  if (options_.direct) {
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");  // the proxy variables are not for this host
  } else if (proxy.source == ProxyUsed::Source::kGiven) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");  // the given proxy carries every request
  } else if (proxy.source == ProxyUsed::Source::kSystem) {
    // NO_PROXY still applies: libcurl reads it for this proxy too.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.url.c_str());
  }
  if (t.own_framing) curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body_piece);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  const CURLcode rc = curl_easy_perform(h);
  if (t.failure) std::rethrow_exception(t.failure);
  if (t.stopped) return Ok{};
  if (rc == CURLE_OK && t.expected && t.received < *t.expected) {
    return HttpError{HttpError::Kind::kBody,
                     "request or response body error for url (" + url + "): transfer closed with " +
                         std::to_string(*t.expected - t.received) + " bytes remaining to read"};
  }
  if (rc == CURLE_OK) {
    if (!t.head_delivered) {
      long code = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
      t.block.status = code;
      deliver_head(t);
      if (t.failure) std::rethrow_exception(t.failure);
    }
    return Ok{};
  }
  const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
  long proxy_status = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
  const HttpError::Cause cause =
      failure_cause(rc, proxy_status, proxy.source != ProxyUsed::Source::kNone);
  if (t.head_delivered) {
    return HttpError{HttpError::Kind::kBody,
                     "request or response body error for url (" + url + "): " + detail, cause,
                     proxy};
  }
  return HttpError{HttpError::Kind::kSend, "error sending request for url (" + url + "): " + detail,
                   cause, proxy};
}

}  // namespace keyloom::http
