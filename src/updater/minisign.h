// minisign public keys and signatures, as the update service publishes them:
// each one the base64 text of the file that the minisign tool writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace keyloom::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};  // Ed25519
};

struct Signature {
  bool prehashed = false;  // "ED": signs the BLAKE2b-512 of the file; "Ed": the file itself
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;                      // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// Base64 of a two-line public-key file; the first line (a comment) is ignored.
Result<PublicKey> decode_public_key(std::string_view pubkey_b64);
// Base64 of a four-line signature file.
Result<Signature> decode_signature(std::string_view signature_b64);

// The BLAKE2b-512 hash of a file given piece by piece: what a prehashed
// signature covers, so that a large file never needs to be held whole.
class FileHash {
 public:
  FileHash();
  void add(std::string_view piece);
  std::array<std::uint8_t, 64> finish();

 private:
  alignas(64) unsigned char state_[384];  // libsodium's BLAKE2b state
};

// The key ids must agree; then both Ed25519 signatures must verify.
Status verify_signature(std::string_view data, const PublicKey& key, const Signature& sig);

// The same check for a prehashed signature whose file hash is already known.
Status verify_prehashed_signature(const std::array<std::uint8_t, 64>& file_hash,
                                  const PublicKey& key, const Signature& sig);

}  // namespace keyloom::updater
