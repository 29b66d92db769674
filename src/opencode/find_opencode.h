// Which OpenCode the user has: the `opencode` their terminal would start
// (the folders of PATH in order, then npm's global commands, then
// ~/.opencode/bin, where OpenCode's own installer puts it), and which line
// and version it is, from what `opencode --version` prints.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "opencode/engine.h"
#include "opencode/opencode_line.h"

namespace keyloom::opencode {

// The program to start, or nothing. npm's Windows launcher `opencode.cmd` is
// never run (it is a cmd script, and cmd would read the arguments): the
// executable it leads to is answered instead, or nothing when it names none.
std::optional<std::filesystem::path> find_opencode(const Context& ctx);

struct OpenCodeVersion {
  std::string text;  // "1.19.5"
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::optional<OpenCodeLine> line;  // nothing for a major of neither line
};

// The first "X.Y.Z" of `output` ("1.19.5", "opencode v2.2.5"); nothing when
// there is none.
std::optional<OpenCodeVersion> parse_opencode_version(std::string_view output);

}  // namespace keyloom::opencode
