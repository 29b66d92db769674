// The page's content security policy: directives in a fixed order, written
// "name source source; name source ...", with the page's script hashes added
// to script-src when an HTML page is served.
#pragma once

#include <string>
#include <vector>

namespace keyloom::shell {

struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

using ContentPolicy = std::vector<PolicyDirective>;

std::string policy_text(const ContentPolicy& policy, const std::vector<std::string>& script_hashes);

}  // namespace keyloom::shell
