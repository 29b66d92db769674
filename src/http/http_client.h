// The HTTPS client the update facility and the relay's key check share, over
// libcurl. It speaks only https
// (plain http only when the settings' insecure-transport switch is on),
// always verifies the server certificate and host name, follows at most five
// redirects and only to https, and streams the body to the caller piece by
// piece, so a large download never needs more than one buffer of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace keyloom::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The User-Agent every request of the facility carries: "keyloom-updater/{version}".
std::string user_agent();

// True when `headers` holds `name`, compared without regard to case.
bool has_header(const HeaderList& headers, std::string_view name);

// Content-Length as a size: decimal digits with an optional leading "+";
// nothing for any other text or a value that does not fit.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

struct HttpClientOptions {
  // Total limit for one request, from its start until its body has been read.
  std::optional<std::uint64_t> timeout_ms;
  // Proxy URL (http, https, socks4, socks4a, socks5 or socks5h) for every
  // request. Without it the proxy variables (HTTPS_PROXY, ALL_PROXY, ...)
  // name one, and when none is set the system's setting does, read at each
  // request (system_proxy.h).
  std::optional<std::string> proxy;
  // Extra certificate authorities to trust instead of the system store's bundle.
  // Set only by tests and the test build, whose loopback server carries a
  // certificate from a CA made at test time; the shipped program never sets
  // it, so releases are fetched under the system's trust store alone.
  std::optional<std::string> ca_file;
  // Also allow plain http for the first request (redirects stay https-only).
  bool allow_plain_http = false;
  // Never through a proxy, not even one the environment names: for a server
  // on this machine that is asked with a password of ours.
  bool direct = false;
  // Follow redirects (at most five, https only). Off for requests carrying a
  // secret in a header of their own, which libcurl would send to whatever
  // host a redirect names; a redirect is then the final answer.
  bool follow_redirects = true;
  // A request that receives nothing for this long fails, time-out or not:
  // a server that stalls must not hold a caller that set no total limit.
  // Also the limit for setting up the connection. Tests set a short one.
  std::uint32_t stall_limit_s = 60;
  // ... or receives less than this many bytes per second over that span: a
  // download trickling a few bytes a second would otherwise never end.
  std::uint32_t low_speed_bytes = 1;
  // Frame the body by the client's own reading of Content-Length: a decimal
  // number (parse_content_length) delimits it, anything else leaves the
  // length unknown and the body ends with the connection, which is asked to
  // close after the response. Without it a malformed length fails the
  // request.
  bool lenient_content_length = false;
};

struct ResponseHead {
  long status = 0;
  HeaderList headers;  // of the final response, in arrival order

  // The first header of that name (case-insensitive), or nullptr.
  const std::string* header(std::string_view name) const;
};

// The proxy a request went through, and who named it.
struct ProxyUsed {
  enum class Source {
    kNone,       // a direct connection
    kGiven,      // HttpClientOptions::proxy
    kVariables,  // the proxy variables, which libcurl reads itself (no URL here)
    kSystem,     // the system's proxy setting
  };
  Source source = Source::kNone;
  std::string url;  // for kGiven and kSystem
};

struct HttpError {
  enum class Kind {
    kBuilder,  // the request could not be prepared (proxy, header): nothing was sent
    kSend,     // no response: connection, TLS, time-out before the head, redirects
    kBody,     // the head arrived but reading the body failed
  };
  // What failed, for a caller that words its own message.
  enum class Cause {
    kOther,
    kResolve,  // the host name did not resolve
    kConnect,  // no connection, or it broke
    kTimeout,  // the time limit or the stall limit passed
    kTls,      // the TLS handshake or the certificate check failed
    kProxy,    // the proxy did not resolve, could not be reached or refused the tunnel
  };
  Kind kind;
  std::string message;
  Cause cause = Cause::kOther;
  ProxyUsed proxy = {};
};

// Success, or the failure with its kind; TRY passes the message on.
using HttpStatus = Result<Ok, HttpError>;

// Called once with the final response's head, before any piece of its body.
// Returning false ends the request there; the body is not read.
using HeadHandler = std::function<bool(const ResponseHead&)>;
// Called for every piece of the body, in order. Returning false ends the
// request there, as a success; the caller knows why it stopped.
using ChunkHandler = std::function<bool(std::string_view)>;

class HttpClient {
 public:
  // Fails with a "builder error" text for a malformed proxy.
  static Result<HttpClient> create(HttpClientOptions options);

  // GET `url` with `headers` (added as given; the User-Agent is the
  // facility's unless the caller names one). Succeeds also when the head
  // handler ended the request. Safe to call from several threads.
  // Exceptions thrown by a handler end the request and are rethrown here.
  HttpStatus get(const std::string& url, const HeaderList& headers, const HeadHandler& on_head,
                 const ChunkHandler& on_chunk) const;

 private:
  explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}
  HttpClientOptions options_;
};

}  // namespace keyloom::http
