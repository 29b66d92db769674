/*
 * Copies a UTF-8 string from left to right, passing printable ASCII straight through and decoding
 * the rest, so that control and direction-changing characters come out as visible escapes.
 */
#include "cli/terminal_text.h"

#include <cstdio>

#include "base/utf8.h"

namespace keyloom::cli {
namespace {

bool shown_as_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7f) {  // the common case, printable ASCII
      out += text[pos++];
      continue;
    }
    const Utf8Char c = decode_utf8(text, pos);
    // Eight bytes hold the longest escape: a backslash, "u", four digits and the terminating zero
    // make seven, since shown_as_escape accepts nothing above U+2069.
    char escape[8];
    if (!c.valid) {
      for (std::size_t i = 0; i < c.length; ++i) {
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[pos + i]));
        out += escape;
      }
    } else if (shown_as_escape(c.code_point)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c.code_point));
      out += escape;
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

}  // namespace keyloom::cli
