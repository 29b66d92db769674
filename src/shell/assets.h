// The page files compiled into the program. A build-time tool compresses
// each file with Brotli and writes a table keyed by the request path; the
// shell looks requests up here and decompresses on demand.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace keyloom::shell {

struct EmbeddedAsset {
  std::string_view path;          // request path, e.g. "/index.html"
  std::string_view content_type;  // MIME type without parameters
  const unsigned char* data;      // Brotli stream
  std::size_t stored_size;        // bytes of the Brotli stream
  std::size_t size;               // bytes once decompressed
};

struct AssetTable {
  std::span<const EmbeddedAsset> entries;
  // "'sha256-<base64>'" of every script file: allowed on every HTML page.
  std::vector<std::string> every_page_hashes;
  // Hashes of inline scripts, per HTML page path.
  std::map<std::string, std::vector<std::string>, std::less<>> inline_hashes;
};

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path);

// The decompressed bytes; fails when the stream is damaged or its size
// differs from the recorded one.
Result<std::string> decompress(const EmbeddedAsset& asset);

// Decompressed bytes of the entry at `path`, or nothing.
Result<std::string> load_asset(const AssetTable& table, std::string_view path);

// The script hashes that apply to the HTML page at `path`.
std::vector<std::string> page_script_hashes(const AssetTable& table, std::string_view path);

bool is_html(const EmbeddedAsset& asset);

}  // namespace keyloom::shell
