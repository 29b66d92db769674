/*
 * Turns base64 minisign texts into fixed-size keys and signatures and checks a file against them.
 * Both decoders unwrap the outer base64 into lines, then decode the inner base64 fields and cut
 * them at fixed offsets. Verification first compares key ids, then checks the signature over the
 * file or its BLAKE2b-512 hash, and last the global signature that binds the trusted comment. A
 * caller holding the whole file uses verify_signature; one that reads it in pieces feeds a
 * FileHash and passes the digest to verify_prehashed_signature.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/utf8.h"
#include "secure/sodium_start.h"
#include "updater/base64.h"

namespace keyloom::updater {
namespace {

constexpr char kInvalidEncoding[] = "Invalid encoding in minisign data";
constexpr char kUnsupported[] = "This signature algorithm is not supported by this implementation";
constexpr char kDifferentKey[] =
    "The signature was created with a different key than the one provided";
constexpr char kVerificationFailed[] = "The signature verification failed";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Outer layer shared by keys and signatures: base64 to UTF-8 text, split at
// line feeds with a carriage return before a line feed dropped.
Result<std::vector<std::string>> decode_lines(std::string_view b64) {
  auto bytes = base64_decode(b64);
  TRY(bytes);
  if (!is_valid_utf8(*bytes)) {
    return Err(
        "The signature " + std::string(b64) +
        " could not be decoded, please check if it is a valid base64 string. The signature "
        "must be the contents of the `.sig` file made when the installer was packaged, given "
        "as a string.");
  }
  std::vector<std::string> lines;
  std::string_view rest = *bytes;
  while (true) {
    std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    // Only a carriage return directly before a line feed goes; one at the very end of the text
    // stays. Text after the last line feed counts as a line even when empty, so "a\r\nb\n" gives
    // "a", "b" and "", which is why the decoders test for a minimum number of lines.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    rest = rest.substr(lf + 1);
  }
  return lines;
}

// Inner base64 field of an exact length.
bool decode_field(const std::string& line, std::size_t size, std::string* out) {
  auto bytes = base64_decode(line);
  // The exact size is what lets callers read the algorithm and copy at fixed offsets without
  // further bounds checks.
  if (!bytes || bytes->size() != size) return false;
  *out = std::move(*bytes);
  return true;
}

// "Ed" or "ED"; whether it is the prehashed form.
Result<bool> read_algorithm(const std::string& bin) {
  // Needs at least two bytes in bin; both callers have already passed it through decode_field.
  if (bin[0] != 'E' || (bin[1] != 'd' && bin[1] != 'D')) return Err(kUnsupported);
  return bin[1] == 'D';
}

template <std::size_t N>
void copy_bytes(const std::string& from, std::size_t offset, std::array<std::uint8_t, N>* to) {
  // N comes from the destination array, so the caller must make sure that offset + N bytes exist
  // in the source.
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N,
              reinterpret_cast<char*>(to->data()));
}

void ensure_sodium() {
  if (!secure::start_sodium())
    std::abort();  // libsodium could not start: nothing can be verified safely
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Result<PublicKey> decode_public_key(std::string_view pubkey_b64) {
  auto lines = decode_lines(pubkey_b64);
  TRY(lines);
  // Line 1 is a free comment (55 characters as the minisign tool writes it,
  // 56 in other writers): not looked at.
  std::string bin;
  // 42 bytes are 2 of algorithm, 8 of key id from offset 2 and 32 of key from offset 10.
  if (lines->size() < 2 || !decode_field((*lines)[1], 42, &bin)) return Err(kInvalidEncoding);
  // The algorithm must be a known one, but which of the two it is does not matter for a key; the
  // signature's own flag selects the form.
  TRY(read_algorithm(bin));
  PublicKey key;
  copy_bytes(bin, 2, &key.key_id);
  copy_bytes(bin, 10, &key.key);
  return key;
}

Result<Signature> decode_signature(std::string_view signature_b64) {
  auto lines = decode_lines(signature_b64);
  TRY(lines);
  if (lines->size() < 4) return Err(kInvalidEncoding);
  std::string bin;
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!decode_field((*lines)[1], 74, &bin)) return Err(kInvalidEncoding);
  const std::string& comment = (*lines)[2];
  if (comment.compare(0, kTrustedPrefix.size(), kTrustedPrefix) != 0) return Err(kInvalidEncoding);
  std::string global;
  if (!decode_field((*lines)[3], 64, &global)) return Err(kInvalidEncoding);
  auto alg = read_algorithm(bin);
  TRY(alg);
  Signature sig;
  sig.prehashed = *alg;
  copy_bytes(bin, 2, &sig.key_id);
  copy_bytes(bin, 10, &sig.signature);
  // The prefix is cut off because the global signature covers only the text behind it.
  sig.trusted_comment = comment.substr(kTrustedPrefix.size());
  copy_bytes(global, 0, &sig.global_signature);
  return sig;
}

FileHash::FileHash() {
  // The header keeps the state as plain bytes so that it need not include sodium.h; these checks
  // stop the build if libsodium's type no longer matches that buffer.
  static_assert(sizeof state_ == sizeof(crypto_generichash_blake2b_state));
  static_assert(alignof(crypto_generichash_blake2b_state) <= 64);
  ensure_sodium();
  crypto_generichash_blake2b_init(reinterpret_cast<crypto_generichash_blake2b_state*>(state_),
                                  nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

void FileHash::add(std::string_view piece) {
  crypto_generichash_blake2b_update(reinterpret_cast<crypto_generichash_blake2b_state*>(state_),
                                    bytes_of(piece), piece.size());
}

std::array<std::uint8_t, 64> FileHash::finish() {
  static_assert(crypto_generichash_blake2b_BYTES_MAX == 64);
  std::array<std::uint8_t, 64> digest{};
  // Finalising uses up the state: call this once, after the last piece.
  crypto_generichash_blake2b_final(reinterpret_cast<crypto_generichash_blake2b_state*>(state_),
                                   digest.data(), digest.size());
  return digest;
}

namespace {

// The Ed25519 signature of line 2 over `message` (the file or its hash),
// then the global signature over line 2's signature and the trusted comment.
Status verify_both(const unsigned char* message, std::size_t size, const PublicKey& key,
                   const Signature& sig) {
  if (key.key_id != sig.key_id) return Err(kDifferentKey);
  // Needed here too, since a caller with a ready digest can arrive without having built a
  // FileHash.
  ensure_sodium();
  if (crypto_sign_verify_detached(sig.signature.data(), message, size, key.key.data()) != 0) {
    return Err(kVerificationFailed);
  }
  // The signed message is the 64 raw signature bytes directly followed by the comment text, so
  // neither can be exchanged without failing the check below.
  std::string global_message(reinterpret_cast<const char*>(sig.signature.data()),
                             sig.signature.size());
  global_message += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), bytes_of(global_message),
                                  global_message.size(), key.key.data()) != 0) {
    return Err(kVerificationFailed);
  }
  return OkStatus();
}

}  // namespace

Status verify_signature(std::string_view data, const PublicKey& key, const Signature& sig) {
  // Repeats the test in verify_both so that a wrong key is reported before a large file is hashed.
  if (key.key_id != sig.key_id) return Err(kDifferentKey);
  if (!sig.prehashed) return verify_both(bytes_of(data), data.size(), key, sig);
  FileHash hash;
  hash.add(data);
  return verify_prehashed_signature(hash.finish(), key, sig);
}

Status verify_prehashed_signature(const std::array<std::uint8_t, 64>& file_hash,
                                  const PublicKey& key, const Signature& sig) {
  // An "Ed" signature covers the file itself, so a digest alone cannot be checked against it.
  if (!sig.prehashed) return Err(kVerificationFailed);
  return verify_both(file_hash.data(), file_hash.size(), key, sig);
}

}  // namespace keyloom::updater
