// The command-line tool's sentences, one function each, so that both
// platforms' files say them in the same words.
#pragma once

#include <string>
#include <string_view>

namespace keyloom::cli {

// Reading the terminal's mode failed (before a hidden prompt).
std::string terminal_settings_failed(std::string_view reason);
// Reading a typed line failed.
std::string terminal_input_failed(std::string_view reason);
// Starting a sibling program failed; ends with a new line, as printed.
std::string sibling_start_failed(std::string_view program, std::string_view reason);

}  // namespace keyloom::cli
