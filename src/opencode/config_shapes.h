// The shapes a configuration layer may take and what each line makes of
// them before it merges: OpenCode 1 lowers `agents` (plural), a `model`
// object {providerID, model} and a "#variant" suffix to its own forms and
// refuses a layer whose members have the wrong type; OpenCode 2's native
// forms (`providers.<id>.settings`, `package`, `model` objects) win over the
// old ones of the same layer, and its provider lists become policies.
#pragma once

#include <string>
#include <vector>

#include "opencode/document.h"
#include "opencode/opencode_line.h"

namespace keyloom::opencode {

// `layer` in the old forms the rest of the model reads: "provider/model"
// texts without their variant, `agent`, `provider.<id>.options`.
void lower_native(Document& layer, OpenCodeLine line);

// Why OpenCode 1 refuses a layer that is JSON but not a configuration (the
// member and what it should be), or empty when it does not.
std::string invalid_member(const Document& layer);

// One rule about using a provider: OpenCode 2's `policies` entries with the
// action "provider.use", and what `enabled_providers` (deny "*", allow each)
// and `disabled_providers` (deny each) become, in the layer's order.
struct ProviderRule {
  std::string resource;  // a provider id; "*" matches any run of characters
  bool allow = false;
  std::string member;  // where the layer says it
};
std::vector<ProviderRule> provider_rules(const Document& layer);

bool rule_matches(const std::string& resource, const std::string& provider);

}  // namespace keyloom::opencode
