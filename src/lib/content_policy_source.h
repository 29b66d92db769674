// The page's content policy as written in src/lib/content_policy.txt, the one
// place it is written (the page's browser tests read the same file): one
// directive a line, its name and its sources separated by blanks. The
// served page's script hashes are added to script-src when it is served.
#pragma once

#include <string_view>

namespace keyloom::lib {

extern const std::string_view kContentPolicySource;

}  // namespace keyloom::lib
