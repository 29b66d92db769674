// Downloads an update's file into memory, reporting progress events. Nothing
// is written to disk: the bytes stay in one buffer until they are verified.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "updater/check.h"
#include "updater/http_client.h"

namespace keyloom::updater {

struct DownloadOptions {
  HeaderList headers;                       // after the update's own headers
  std::optional<std::uint64_t> timeout_ms;  // total limit; none when absent
};

// Receives {"event":"Started","data":{"contentLength":N|null}} at the first
// piece of the body, {"event":"Progress","data":{"chunkLength":n}} for every
// piece and {"event":"Finished"} at the end. Called on the downloading thread.
using ProgressCallback = std::function<void(const nlohmann::ordered_json& event)>;

// The whole body of the update's download URL. A status outside 200-299
// fails with "`Download request failed with status: {code} {reason}`" and
// sends no event; a failure while reading fails with the client's text.
Result<std::string> download_update(const Update& update, const DownloadOptions& options,
                                    const ProgressCallback& on_event);

// Content-Length as a size: decimal digits with an optional leading "+";
// nothing for any other text or a value that does not fit.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

}  // namespace keyloom::updater
