// Windows speaks UTF-16; the program speaks UTF-8. Every conversion between
// the two, and every system error text, goes through here. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace keyloom::win32 {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);
// The system's own text for a Win32 error code or HRESULT, in UTF-8 without
// the trailing line break; "error {code}" when the
// system has none.
std::string error_text(unsigned long code);
// An HRESULT as people look it up: "0x80070005（拒绝访问。）", the code in
// hex and the system's text when it has one.
std::string hresult_text(long code);
// Appends `arg` to a command line (a blank first unless the line is empty),
// quoted so that CommandLineToArgvW gives it back unchanged.
void append_quoted_argument(std::wstring* line, const std::wstring& arg);

}  // namespace keyloom::win32
