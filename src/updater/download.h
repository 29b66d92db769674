// Downloads an update's file into memory, reporting progress events. Nothing
// is written to disk: the bytes stay in one buffer until they are verified.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "http/http_client.h"
#include "updater/signature.h"
#include "updater/update_check.h"

namespace keyloom::updater {

// No update is larger: a longer body, or a longer announced length, is
// refused before it can fill the memory.
inline constexpr std::uint64_t kMaxDownloadBytes = kMaxUpdateBytes;

struct DownloadOptions {
  http::HeaderList headers;                 // after the update's own headers
  std::optional<std::uint64_t> timeout_ms;  // total limit; none when absent
  std::uint64_t max_bytes = kMaxDownloadBytes;
  // Fails when less than `low_speed_bytes` per second arrive over
  // `stall_limit_s` (1 KiB/s over a minute: no real connection is that
  // slow for that long, and a trickling body would otherwise never end).
  std::uint32_t stall_limit_s = 60;
  std::uint32_t low_speed_bytes = 1024;
};

// Receives {"event":"Started","data":{"contentLength":N|null}} at the first
// piece of the body, {"event":"Progress","data":{"chunkLength":n}} for every
// piece and {"event":"Finished"} at the end. Called on the downloading thread.
using ProgressCallback = std::function<void(const nlohmann::ordered_json& event)>;

// The whole body of the update's download URL, its signature NOT checked:
// for the download's own tests and the memory benchmark only. Whatever
// installs or answers the page takes download_verified_update. A status outside 200-299
// fails with "`Download request failed with status: {code} {reason}`" and
// sends no event; a failure while reading fails with the client's text, a
// body beyond max_bytes with download_too_large_text.
Result<std::string> download_unverified_bytes(const Update& update, const DownloadOptions& options,
                                              const ProgressCallback& on_event);

// The same download, with the update's signature and signed version checked
// (see verify_update); the bytes are hashed as they arrive, so the check
// adds no pass over them at the end. On failure no bytes are answered.
Result<std::string> download_verified_update(const Update& update, const DownloadOptions& options,
                                             const ProgressCallback& on_event);

std::string download_too_large_text(std::string_view url, std::uint64_t max_bytes);

}  // namespace keyloom::updater
