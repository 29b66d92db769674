#include "opencode/key_rule.h"

#include <cstdio>

#include "base/utf8.h"
#include "config/build_settings.h"
#include "opencode/messages.h"

namespace keyloom::opencode {
namespace {

constexpr std::size_t kMinKeyBytes = 8;

// Characters a pasted key can carry without the user seeing them: control
// characters, format characters (zero-width space, byte-order mark,
// direction marks, word joiner), filler and variation selectors.
bool is_invisible(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kInvisible[] = {
      {0x00, 0x08},     {0x0E, 0x1F},     {0x7F, 0x84},     {0x86, 0x9F},       {0xAD, 0xAD},
      {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},
      {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF},
  };
  for (const Range& r : kInvisible) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// The full-width forms of printable ASCII, which a Chinese input method in
// full-width mode types instead of the characters of a key.
bool is_full_width(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E; }

std::string code_point_name(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

KeyOutcome refused(std::string message) { return {KeyOutcome::Kind::kError, std::move(message)}; }

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) { return trim_utf8(text, is_white_space); }

KeyOutcome check_key(std::string_view label, std::string_view text) {
  // Looked at before trimming, so that no huge paste is scanned.
  if (text.size() > kMaxKeyTextBytes) return refused(key_too_long(label, kMaxKeyBytes));
  const std::string_view key = trim_white_space(text);
  if (key.empty()) return {KeyOutcome::Kind::kEmpty, {}};
  if (key.size() > kMaxKeyBytes) return refused(key_too_long(label, kMaxKeyBytes));
  // The first character the user cannot see or should not have typed, by
  // its place in the key as trimmed (counted in characters, from 1).
  std::size_t position = 0;
  for (std::size_t pos = 0; pos < key.size();) {
    const Utf8Char c = decode_utf8(key, pos);
    ++position;
    if (c.valid && is_invisible(c.code_point))
      return refused(key_invisible_character(label, position, code_point_name(c.code_point)));
    if (c.valid && is_full_width(c.code_point))
      return refused(key_full_width_character(label, position, key.substr(pos, c.length)));
    pos += c.length;
  }
  // OpenCode replaces these with a variable's value or a file's content
  // before it sends the key: the relay would get a local secret.
  if (holds_reference(key)) return refused(key_reference_refused(label));
  bool ok =
      key.size() >= kMinKeyBytes && key.substr(0, build::kKeyPrefix.size()) == build::kKeyPrefix;
  for (char c : key) {
    if (c < 0x21 || c > 0x7E) ok = false;  // also every byte of a non-ASCII character
  }
  if (ok) return {KeyOutcome::Kind::kKey, std::string(key)};
  return refused(key_malformed(label, build::kKeyPrefix));
}

bool holds_reference(std::string_view text) {
  return text.find("{env:") != std::string_view::npos ||
         text.find("{file:") != std::string_view::npos;
}

std::string mask_key(std::string_view key) {
  bool ascii = true;
  for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Three characters plus four are shown, so a key of exactly eight bytes still hides one.
  if (!ascii || key.size() < kMinKeyBytes) return "…";
  return std::string(key.substr(0, 3)) + "…" + std::string(key.substr(key.size() - 4));
}

}  // namespace keyloom::opencode
