/*
 * Finds embedded files by exact path and unpacks them into memory. A found entry is a pointer into
 * the table's entries, valid only while those live.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

namespace keyloom::shell {

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
  for (const EmbeddedAsset& asset : table.entries) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

Result<std::string> decompress(const EmbeddedAsset& asset) {
  // One byte more than recorded tells a too-long stream from a fitting one.
  std::string out(asset.size + 1, '\0');
  // Goes in as the buffer's capacity, comes back as the bytes written. For a recorded size of 10
  // the buffer holds 11: an 11-byte result fails the comparison below, a longer one the decoder.
  std::size_t decoded = out.size();
  const BrotliDecoderResult r = BrotliDecoderDecompress(
      asset.stored_size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return Err("embedded asset " + std::string(asset.path) + " is damaged");
  }
  out.resize(decoded);
  return out;
}

Result<std::string> load_asset(const AssetTable& table, std::string_view path) {
  const EmbeddedAsset* asset = find_asset(table, path);
  if (asset == nullptr) return Err("asset " + std::string(path) + " not found");
  return decompress(*asset);
}

std::vector<std::string> page_script_hashes(const AssetTable& table, std::string_view path) {
  std::vector<std::string> hashes = table.every_page_hashes;
  // A page without inline scripts is no error; it gets the shared hashes alone.
  if (auto it = table.inline_hashes.find(path); it != table.inline_hashes.end()) {
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  }
  return hashes;
}

bool is_html(const EmbeddedAsset& asset) { return asset.content_type == "text/html"; }

}  // namespace keyloom::shell
