// update verify: the signature check that the update facility makes before
// installing, on a file. It runs inside keyloom-cli: it needs libsodium only,
// not the HTTP client of `update check`. A prehashed signature is checked
// while the file is read in pieces, so memory stays small whatever its size;
// the legacy form signs the file itself, which Ed25519 needs whole, so such a
// file is read whole, up to the largest size an update may have.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/messages.h"
#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "cli/update_group.h"
#include "config/build_settings.h"
#include "platform/files/file_reader.h"
#include "platform/files/file_system.h"
#include "platform/files/utf8_path.h"
#include "updater/signature.h"

namespace keyloom::cli {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

std::string read_error(const std::string& path, const std::string& reason) {
  return step_failed(kRead, path, reason);
}

std::string too_large(const std::string& path) { return read_error(path, not_an_update_file()); }

// Feeds the file to the verifier piece by piece; for the legacy form, reads
// it whole into *whole instead. Either way only a regular file is read (a
// FIFO would block, /dev/zero would never end) and no more of it than the
// largest update. The error is the message to print.
std::optional<std::string> feed_file(const std::string& path, updater::UpdateVerifier& verifier,
                                     std::string* whole) {
  FileReader in;
  if (std::error_code ec = in.open(path_from_utf8(path))) return read_error(path, error_text(ec));
  if (in.status().size > updater::kMaxUpdateBytes) return too_large(path);
  if (verifier.needs_whole_file()) {
    std::error_code ec = in.read_all(updater::kMaxUpdateBytes, whole);
    if (ec == std::errc::file_too_large) return too_large(path);
    if (ec) return read_error(path, error_text(ec));
    return std::nullopt;
  }
  // Left uninitialised: a small file then touches one page of it, not all.
  std::unique_ptr<char[]> piece(new char[kPieceBytes]);
  std::uint64_t total = 0;
  for (std::size_t n = 0;;) {
    if (std::error_code failed = in.read(piece.get(), kPieceBytes, &n)) {
      return read_error(path, error_text(failed));
    }
    if (n == 0) break;
    total += n;
    if (total > updater::kMaxUpdateBytes) return too_large(path);  // a file that grew meanwhile
    verifier.add(std::string_view(piece.get(), n));
  }
  return std::nullopt;
}

}  // namespace

int run_verify(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {}, {"--pubkey", "--signature", "--version"});
  if (auto done = check_args(self, parsed, 1)) return *done;
  if (!parsed.values.count("--signature")) return usage_error(self, missing_option("--signature"));
  if (!parsed.values.count("--version")) return usage_error(self, missing_option("--version"));
  if (parsed.positional.empty()) return usage_error(self, missing_file_to_verify());

  const std::string& path = parsed.positional.front();
  auto pubkey = parsed.values.find("--pubkey");
  const std::string& version = parsed.values.at("--version");
  updater::UpdateVerifier verifier(
      parsed.values.at("--signature"),
      pubkey != parsed.values.end() ? std::string_view(pubkey->second) : build::kUpdatePubkey);
  if (!verifier.decoded()) return failure(verifier.decoded().error());
  std::string whole;
  if (auto error = feed_file(path, verifier, &whole)) return failure(*error);
  Status verified = verifier.finish(whole, version, /*require_signed_version=*/true);
  if (!verified.ok()) return failure(verified.error());
  write_out(signature_valid(terminal_text(path), version) + "\n");
  return 0;
}

}  // namespace keyloom::cli
