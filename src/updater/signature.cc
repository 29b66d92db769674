/*
 * Accepts an update only when its minisign signature verifies and no version named in the trusted
 * comment contradicts the announced one. The UpdateVerifier constructor decodes both texts, pieces
 * then go through add in file order, and finish verifies before it compares versions.
 * verify_update drives the same class over bytes already in memory.
 */
#include "updater/signature.h"

#include <string>

#include "updater/minisign.h"
#include "updater/semver.h"

namespace keyloom::updater {

// Walks the fields tab by tab: with "timestamp:1", a tab and "version:0.1.9", the tab is at 11,
// the second field starts at 12 and "0.1.9" is returned. The result points into trusted_comment,
// which must outlive it.
std::optional<std::string_view> signed_version_field(std::string_view trusted_comment) {
  constexpr std::string_view kPrefix = "version:";
  std::size_t start = 0;
  while (true) {
    std::size_t tab = trusted_comment.find('\t', start);
    std::string_view field =
        trusted_comment.substr(start, tab == std::string_view::npos ? tab : tab - start);
    if (field.substr(0, kPrefix.size()) == kPrefix) return field.substr(kPrefix.size());
    if (tab == std::string_view::npos) return std::nullopt;
    start = tab + 1;
  }
}

Status check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                            bool require_signed_version) {
  auto signed_text = signed_version_field(trusted_comment);
  // "version: 0.1.9" names 0.1.9 as well: blanks around the value are the
  // signer's layout, not part of the version.
  while (signed_text && !signed_text->empty() && signed_text->front() == ' ')
    signed_text->remove_prefix(1);
  while (signed_text && !signed_text->empty() && signed_text->back() == ' ')
    signed_text->remove_suffix(1);
  // A field that is present but empty is not a missing one; it goes on to the comparison.
  if (!signed_text) {
    if (!require_signed_version) return OkStatus();
    return Err(
        "The update signature does not specify the version it was signed for, which "
        "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
        "`requireSignedVersion`.");
  }
  auto signed_version = parse_version(strip_leading_v(*signed_text));
  auto announced = parse_version(announced_version);
  bool match;
  if (signed_version && announced) {
    // Build metadata counts too: 0.1.6+b1 is another build than 0.1.6.
    match = *signed_version == *announced;
  } else {
    // At least one text failed to parse, so only an exact match counts; here a leading v in the
    // signed text is not dropped.
    match = *signed_text == announced_version;
  }
  if (match) return OkStatus();
  return Err("The update was signed for version " + std::string(*signed_text) +
             " but the update endpoint announced version " + std::string(announced_version) +
             ". The endpoint response may have been tampered with to force installing a different "
             "release.");
}

Status verify_update(std::string_view data, std::string_view signature_b64,
                     std::string_view pubkey_b64, std::string_view announced_version,
                     bool require_signed_version) {
  UpdateVerifier verifier(signature_b64, pubkey_b64);
  if (!verifier.needs_whole_file()) verifier.add(data);
  return verifier.finish(data, announced_version, require_signed_version);
}

UpdateVerifier::UpdateVerifier(std::string_view signature_b64, std::string_view pubkey_b64)
    : decoded_(OkStatus()) {
  // The key comes first, so its error is the one kept when both texts are bad. key_ and sig_ are
  // set only once both decoded.
  auto key = decode_public_key(pubkey_b64);
  if (!key) {
    decoded_ = Err(key.error());
    return;
  }
  auto sig = decode_signature(signature_b64);
  if (!sig) {
    decoded_ = Err(sig.error());
    return;
  }
  key_ = *key;
  sig_ = std::move(*sig);
}

// False after a failed decode too, since finish then returns the kept error without reading the
// file.
bool UpdateVerifier::needs_whole_file() const { return decoded_.ok() && !sig_.prehashed; }

void UpdateVerifier::add(std::string_view piece) {
  if (decoded_.ok() && sig_.prehashed) hash_.add(piece);
}

Status UpdateVerifier::finish(std::string_view whole_file, std::string_view announced_version,
                              bool require_signed_version) {
  if (!decoded_.ok()) return decoded_;
  // The trusted comment is consulted only after this succeeds; TRY returns the error otherwise.
  TRY(sig_.prehashed ? verify_prehashed_signature(hash_.finish(), key_, sig_)
                     : verify_signature(whole_file, key_, sig_));
  return check_signed_version(sig_.trusted_comment, announced_version, require_signed_version);
}

}  // namespace keyloom::updater
