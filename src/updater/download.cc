#include "updater/download.h"

#include <algorithm>
#include <string>
#include <utility>

#include "http/messages.h"
#include "http/status_text.h"
#include "updater/messages.h"
#include "updater/signature.h"
#include "updater/size_text.h"

namespace keyloom::updater {
namespace {

// An announced length is a claim, not bytes: reserve at most this much from
// it up front. Real installers fit, so they are received without a copy;
// once that much has really arrived, the rest of the claim (at most the
// ceiling) is reserved in one step rather than by doubling, which would
// hold the old and the new buffer at once.
constexpr std::uint64_t kMaxReserve = std::uint64_t{64} << 20;

using PieceSink = std::function<void(std::string_view)>;

Result<std::string> fetch(const Update& update, const DownloadOptions& options,
                          const ProgressCallback& on_event, const PieceSink& on_piece) {
  http::HeaderList headers = update.headers;
  headers.insert(headers.end(), options.headers.begin(), options.headers.end());
  if (!http::has_header(headers, "Accept"))
    headers.emplace_back("Accept", "application/octet-stream");

  http::HttpClientOptions client_options{options.timeout_ms, update.proxy, update.ca_file,
                                         update.settings.dangerous_insecure_transport_protocol};
  client_options.stall_limit_s = options.stall_limit_s;
  client_options.low_speed_bytes = options.low_speed_bytes;
  // A length that is no number is unknown (null in "Started"), not a failure.
  client_options.lenient_content_length = true;
  auto client = http::HttpClient::create(std::move(client_options));
  TRY(client);

  std::string bytes;
  long status = 0;
  std::optional<std::uint64_t> content_length;
  bool started = false;
  bool too_large = false;
  http::HttpStatus got = client->get(
      update.download_url, headers,
      [&](const http::ResponseHead& head) {
        status = head.status;
        if (status < 200 || status > 299) return false;
        if (const std::string* value = head.header("Content-Length")) {
          content_length = http::parse_content_length(*value);
        }
        if (content_length && *content_length > options.max_bytes) {
          too_large = true;
          return false;
        }
        if (content_length) {
          bytes.reserve(static_cast<std::size_t>(std::min(*content_length, kMaxReserve)));
        }
        return true;
      },
      [&](std::string_view piece) {
        if (piece.size() > options.max_bytes - bytes.size()) {
          too_large = true;
          return false;
        }
        if (!started) {
          started = true;
          nlohmann::ordered_json length =
              content_length ? nlohmann::ordered_json(*content_length) : nlohmann::ordered_json();
          on_event({{"event", "Started"}, {"data", {{"contentLength", length}}}});
        }
        if (content_length && bytes.size() + piece.size() > bytes.capacity() &&
            *content_length >= bytes.size() + piece.size()) {
          bytes.reserve(static_cast<std::size_t>(*content_length));
        }
        bytes.append(piece);
        if (on_piece) on_piece(piece);
        on_event({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
        return true;
      });
  if (!got) return Err(http::failure_text(got.failure()));
  if (too_large) return Err(download_too_large_text(update.download_url, options.max_bytes));
  if (status < 200 || status > 299) {
    return Err(download_status_failure(
        status, "`Download request failed with status: " + http::status_text(status) + "`"));
  }
  on_event({{"event", "Finished"}});
  return bytes;
}

}  // namespace

std::string download_too_large_text(std::string_view url, std::uint64_t max_bytes) {
  return "request or response body error for url (" + std::string(url) +
         "): the download is larger than " + size_text(max_bytes) + ", more than any update";
}

Result<std::string> download_unverified_bytes(const Update& update, const DownloadOptions& options,
                                              const ProgressCallback& on_event) {
  return fetch(update, options, on_event, nullptr);
}

Result<std::string> download_verified_update(const Update& update, const DownloadOptions& options,
                                             const ProgressCallback& on_event) {
  UpdateVerifier verifier(update.signature, update.settings.pubkey);
  TRY_ASSIGN(std::string bytes, fetch(update, options, on_event,
                                      [&](std::string_view piece) { verifier.add(piece); }));
  Status verified = verifier.finish(bytes, update.version, update.settings.require_signed_version);
  if (!verified) return Err(signature_failure(verified.error()));
  return bytes;
}

}  // namespace keyloom::updater
