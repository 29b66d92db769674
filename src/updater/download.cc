#include "updater/download.h"

#include <algorithm>
#include <string>
#include <utility>

#include "updater/status_text.h"

namespace keyloom::updater {
namespace {

// A lying Content-Length must not make us reserve the machine's memory up
// front; past this the buffer grows as the bytes actually arrive.
constexpr std::uint64_t kMaxReserve = std::uint64_t{2} << 30;

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Result<std::string> download_update(const Update& update, const DownloadOptions& options,
                                    const ProgressCallback& on_event) {
  HeaderList headers = update.headers;
  headers.insert(headers.end(), options.headers.begin(), options.headers.end());
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/octet-stream");

  auto client = HttpClient::create(HttpClientOptions{
      options.timeout_ms, update.proxy, update.ca_file,
      update.settings.dangerous_insecure_transport_protocol});
  if (!client) return Err(client.error());

  std::string bytes;
  long status = 0;
  std::optional<std::uint64_t> content_length;
  bool started = false;
  auto error = client->get(
      update.download_url, headers,
      [&](const ResponseHead& head) {
        status = head.status;
        if (status < 200 || status > 299) return false;
        if (const std::string* value = head.header("Content-Length")) {
          content_length = parse_content_length(*value);
        }
        if (content_length) bytes.reserve(static_cast<std::size_t>(std::min(*content_length, kMaxReserve)));
        return true;
      },
      [&](std::string_view piece) {
        if (!started) {
          started = true;
          nlohmann::ordered_json length =
              content_length ? nlohmann::ordered_json(*content_length) : nlohmann::ordered_json();
          on_event({{"event", "Started"}, {"data", {{"contentLength", length}}}});
        }
        bytes.append(piece);
        on_event({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
      });
  if (error) return Err(error->message);
  if (status < 200 || status > 299) {
    return Err("`Download request failed with status: " + status_text(status) + "`");
  }
  on_event({{"event", "Finished"}});
  return bytes;
}

}  // namespace keyloom::updater
