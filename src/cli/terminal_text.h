// Text from outside (configuration values and member names, paths, manifest
// notes, relay answers) as it may safely reach a terminal. A control
// character in someone else's file could move the cursor, erase a warning
// line and print a forged one in its place; a bidirectional override could
// make a host name read backwards. Such characters are shown instead of
// obeyed. --json output needs none of this: JSON escapes them itself.
#pragma once

#include <string>
#include <string_view>

namespace keyloom::cli {

// The text with every C0 control character (line breaks and tabs too), DEL,
// C1 control character and bidirectional embedding, override or isolate
// (U+202A to U+202E, U+2066 to U+2069) written as "\u" and four lower-case
// hexadecimal digits, e.g. "\u001b"; a byte that is not valid UTF-8 as "\x"
// and two digits. Everything else, backslashes and other non-ASCII text
// included, stays as it is.
std::string terminal_text(std::string_view text);

}  // namespace keyloom::cli
