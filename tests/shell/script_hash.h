// The content-policy source of a script's bytes, 'sha256-<base64>', computed
// here with libsodium directly: the tests' own check of the build's hashes.
#pragma once

#include <sodium.h>

#include <string>

namespace keyloom::shell_test {

inline std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

}  // namespace keyloom::shell_test
