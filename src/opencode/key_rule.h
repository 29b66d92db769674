// The one rule for relay API keys: decides whether a slot is empty, holds a
// key (trimmed) or holds something malformed.
#pragma once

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

// Unicode White_Space, nothing more: U+FEFF and U+200B are not.
bool is_white_space(char32_t c);

// The UTF-8 text without white space at either end.
std::string_view trim_white_space(std::string_view text);

KeyOutcome check_key(std::string_view label, std::string_view text);

// A key as it may be shown: its first three characters (the prefix), "…" and
// its last four, "sk-…3333". A text shorter than eight bytes, or one that is
// not ASCII, shows as "…" alone, so nothing of a short secret leaks.
std::string mask_key(std::string_view key);

}  // namespace keyloom::opencode
