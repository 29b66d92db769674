// The update's proof of origin: the minisign signature over the downloaded
// bytes, then the rule that the signature names the announced version, so that
// an altered manifest cannot make a genuine older release install as "new".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "updater/minisign.h"

namespace keyloom::updater {

// The largest update the facility accepts (a download beyond it is refused).
// It also bounds a file checked against a legacy signature, which Ed25519
// needs whole in memory.
inline constexpr std::uint64_t kMaxUpdateBytes = std::uint64_t{512} << 20;

// The rest of the first tab-separated field of the trusted comment that
// begins with "version:", unchanged; none without such a field.
std::optional<std::string_view> signed_version_field(std::string_view trusted_comment);

// Whether the signed version agrees with the announced one (see
// verify_update); the error is the user-facing text.
Status check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                            bool require_signed_version);

// Decodes the key and the signature (both base64 texts), verifies the
// signature over data, then checks the signed version against
// announced_version. On failure nothing may be installed.
Status verify_update(std::string_view data, std::string_view signature_b64,
                     std::string_view pubkey_b64, std::string_view announced_version,
                     bool require_signed_version);

// verify_update for bytes that arrive piece by piece (a download, a file
// read in chunks). A prehashed signature is checked against a hash built
// as the pieces are added; the legacy form signs the file itself, which
// Ed25519 needs whole, so finish takes the whole file for it.
class UpdateVerifier {
 public:
  // Decodes both texts; a failure is kept for finish, so that it is told
  // after the bytes were received, as with verify_update.
  UpdateVerifier(std::string_view signature_b64, std::string_view pubkey_b64);

  // The decoding's outcome, for a caller that would rather stop early.
  const Status& decoded() const { return decoded_; }
  // Whether finish needs the whole file (the legacy form).
  bool needs_whole_file() const;
  // The next bytes of the file, in order.
  void add(std::string_view piece);
  // `whole_file` is read only when needs_whole_file(): every byte added.
  Status finish(std::string_view whole_file, std::string_view announced_version,
                bool require_signed_version);

 private:
  Status decoded_;
  PublicKey key_;
  Signature sig_;
  FileHash hash_;
};

}  // namespace keyloom::updater
