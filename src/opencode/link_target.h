// Which file a write of the configuration file replaces. Users who keep
// their dotfiles in git link ~/.config/opencode/opencode.json to a file in
// that folder; replacing the link with a plain file would silently cut their
// file off. The link is followed instead, and the file it names is replaced.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "opencode/engine.h"

namespace keyloom::opencode {

// At most this many links are followed; more is taken for a loop.
inline constexpr int kMaxLinks = 40;

// The file `config_file` finally names through symbolic links (relative
// links from their own folder), or `config_file` itself when it is none. A
// dangling link gives the missing file it names, which a write then creates.
// Fails with "读取 {config_file} 失败：{reason}" when a link cannot be read,
// and with the system's text for too many levels of links past kMaxLinks.
// Refuses, before anything is read or written, a link (or a linked folder on
// the way) that neither the user running Keyloom nor root owns. (What is
// not a regular file at the end, a device or a FIFO, the read refuses.)
Result<std::filesystem::path> follow_links(const Context& ctx,
                                           const std::filesystem::path& config_file);

}  // namespace keyloom::opencode
