// Reads the keys for `apply` from non-interactive standard input: one
// "SLOT=TEXT" line per slot. The text is kept exactly as given (the engine
// trims it, as it does for the window's fields); only a line's final "\r"
// goes, so files written on Windows read the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "opencode/engine.h"

namespace keyloom::cli {

// `slot_ids` are the accepted slot ids. Blank lines (nothing but blanks and
// tabs) are skipped. Any other line that is not a known slot id, "=", text,
// or that names a slot a second time, is an error naming the line number.
// Error messages never quote the line: it may hold a key.
Result<opencode::Keys> parse_key_lines(std::string_view input,
                                       const std::vector<std::string>& slot_ids);

}  // namespace keyloom::cli
