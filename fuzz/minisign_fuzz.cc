// The minisign public-key and signature texts and the base64 decoder on any
// text: never a crash; a decoded signature is checked against a fixed key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/base64.h"
#include "updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom;
  using namespace keyloom::updater;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)base64_decode(text);
  (void)decode_public_key(text);
  Result<Signature> sig = decode_signature(text);
  if (sig) {
    PublicKey key;
    key.key_id = sig->key_id;  // reaches the signature check itself
    (void)verify_signature("update bytes", key, *sig);
  }
  return 0;
}
