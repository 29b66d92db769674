// The one rule for relay API keys: decides whether a slot is empty, holds a
// key (trimmed) or holds something malformed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keyloom::opencode {

struct KeyOutcome {
  enum class Kind { kEmpty, kKey, kError };
  Kind kind = Kind::kEmpty;
  std::string text;  // the trimmed key, or the error message

  bool is_empty() const { return kind == Kind::kEmpty; }
  bool is_key() const { return kind == Kind::kKey; }
  bool is_error() const { return kind == Kind::kError; }
};

// A key is at most this long once trimmed; the text as given, white space
// around the key included, at most twice that (checked before anything
// else, so a huge paste costs nothing). The page has the same bounds.
inline constexpr std::size_t kMaxKeyBytes = 4096;
inline constexpr std::size_t kMaxKeyTextBytes = 2 * kMaxKeyBytes;

// Unicode White_Space, nothing more: U+FEFF and U+200B are not.
bool is_white_space(char32_t c);

// The UTF-8 text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// Past the bounds above, with a character the user cannot see (a zero-width
// space, a byte-order mark) or a full-width one, and with an OpenCode
// reference ("{env:", "{file:"), the error says so; every other malformed
// text gets the one message naming the prefix.
KeyOutcome check_key(std::string_view label, std::string_view text);

// Whether the text holds an OpenCode reference ("{env:", "{file:"), which
// OpenCode would replace with a local secret before sending it as the key.
bool holds_reference(std::string_view text);

// A key as it may be shown: its first three characters (the prefix), "…" and
// its last four, "sk-…3333". A text shorter than eight bytes, or one that is
// not ASCII, shows as "…" alone, so nothing of a short secret leaks.
std::string mask_key(std::string_view key);

}  // namespace keyloom::opencode
