/*
 * Joins the directives into one policy string, in the order given.
 */
#include "shell/content_policy.h"

namespace keyloom::shell {

std::string policy_text(const ContentPolicy& policy,
                        const std::vector<std::string>& script_hashes) {
  std::string out;
  for (const PolicyDirective& directive : policy) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const std::string& source : directive.sources) out += " " + source;
    // Hashes join only a script-src already in the policy; without one they are left out.
    if (directive.name == "script-src") {
      for (const std::string& hash : script_hashes) out += " " + hash;
    }
  }
  return out;
}

}  // namespace keyloom::shell
