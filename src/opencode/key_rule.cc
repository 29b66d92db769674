#include "opencode/key_rule.h"

#include "base/utf8.h"
#include "config/build_settings.h"
#include "opencode/messages.h"

namespace keyloom::opencode {
namespace {

constexpr std::size_t kMinKeyBytes = 8;
constexpr std::size_t kMaxKeyBytes = 4096;

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    Utf8Char c = decode_utf8(text, pos);
    if (!(c.valid && is_white_space(c.code_point))) {
      if (begin == text.size()) begin = pos;
      end = pos + c.length;
    }
    pos += c.length;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

KeyOutcome check_key(std::string_view label, std::string_view text) {
  const std::string_view key = trim_white_space(text);
  if (key.empty()) return {KeyOutcome::Kind::kEmpty, {}};
  bool ok = key.size() >= kMinKeyBytes && key.size() <= kMaxKeyBytes &&
            key.substr(0, build::kKeyPrefix.size()) == build::kKeyPrefix;
  for (char c : key) {
    if (c < 0x21 || c > 0x7E) ok = false;  // also every byte of a non-ASCII character
  }
  if (ok) return {KeyOutcome::Kind::kKey, std::string(key)};
  return {KeyOutcome::Kind::kError, key_malformed(label, build::kKeyPrefix)};
}

std::string mask_key(std::string_view key) {
  bool ascii = true;
  for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii || key.size() < kMinKeyBytes) return "…";
  return std::string(key.substr(0, 3)) + "…" + std::string(key.substr(key.size() - 4));
}

}  // namespace keyloom::opencode
