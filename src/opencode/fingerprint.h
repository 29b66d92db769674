// What the configuration file held when the window was shown it, in a form
// the page can hand back: the window writes only over the file it showed,
// so a key saved meanwhile (by the command line, an editor, another window)
// is never dropped unseen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keyloom::opencode {

// The fingerprint of a file's bytes (their length and a 64-bit FNV-1a hash,
// as text), or of no file at all. It tells an edited file from the one read,
// not a forgery: whoever can forge it can write the file anyway.
std::string fingerprint(std::optional<std::string_view> bytes);

}  // namespace keyloom::opencode
