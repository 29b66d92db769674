// Reads the keys for `apply` from non-interactive standard input: one
// "SLOT=TEXT" line per slot. The text is kept exactly as given (the engine
// trims it, as it does for the window's fields); only a line's final "\r"
// goes, so files written on Windows read the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "opencode/engine.h"

namespace keyloom::cli {

struct KeyLines {
  opencode::Keys keys;  // slot id -> text, for the slots given
  // One message per bad line, in line order, each naming its line number:
  // lines not understood (not a known slot id, "=", text; or a slot named a
  // second time), and lines whose text breaks the key rule (then with the
  // rule's message, which names the slot).
  std::vector<std::string> problems;
  // Whether some line was not understood (a usage error), not only a bad key.
  bool unreadable = false;
};

// A leading UTF-8 byte-order mark is skipped; UTF-16 input is refused as a
// whole, by that name. Blank lines (nothing but blanks and tabs) are skipped. Every line is looked
// at, so all problems are reported together. Messages never quote a line: it
// may hold a key.
KeyLines parse_key_lines(std::string_view input);

}  // namespace keyloom::cli
