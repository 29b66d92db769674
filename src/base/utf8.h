// Decoding UTF-8 one character at a time, for the key rule's white space and
// for turning native paths into texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keyloom {

struct Utf8Char {
  char32_t code_point = 0;  // U+FFFD when not valid
  std::size_t length = 0;   // bytes taken: the whole character, or the invalid run
  bool valid = false;
};

// Decodes the character starting at `pos` (< text.size()). An invalid
// sequence takes its maximal valid-looking prefix (at least one byte), the
// Unicode recommendation for substituting U+FFFD.
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view text);

// The text without the characters `is_space` holds for at either end; an
// invalid sequence is never taken off.
std::string_view trim_utf8(std::string_view text, bool (*is_space)(char32_t));

// The bytes as text: each invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace keyloom
