// The two lines of OpenCode that install the same `opencode` command and read
// the same files, each with rules of its own: npm `opencode-ai` (1.x) and npm
// `@opencode/cli` (2.x). The configuration search and merge take the line
// whose rules they follow.
#pragma once

namespace keyloom::opencode {

enum class OpenCodeLine { kOne, kTwo };

}  // namespace keyloom::opencode
