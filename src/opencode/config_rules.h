// OpenCode's rules on the merged configuration: the agent it starts with and
// whether a prompt can start with it, and which models OpenCode 1's
// catalogue keeps.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/opencode_line.h"

namespace keyloom::opencode {

// The merged `agent` member, or an empty object.
const Document& agents_of(const Document& merged);

// Why `name` cannot be the agent OpenCode starts with (kAgentUnknown and its
// kin in messages.h), or empty when it can.
std::string_view agent_unusable(const Document& agents, const std::string& name);

// The agent OpenCode starts with: default_agent, else the first primary
// agent left (its own "build", then "plan"). OpenCode 1 insists on
// default_agent even when no prompt can start with it; OpenCode 2 then takes
// the first primary agent left.
std::string default_agent(const Document& merged, OpenCodeLine line);

// What takes a model out of OpenCode's list: on OpenCode 1 a provider's
// whitelist and blacklist and a model's status "deprecated", or "alpha"
// unless OPENCODE_ENABLE_EXPERIMENTAL_MODELS is set; on OpenCode 2 the status
// "deprecated" alone. The member that took `model` ("provider/id") out, as
// named and as a pointer; both empty when none did.
std::pair<std::string, std::string> model_taken_out(const Context& ctx, const Document& merged,
                                                    const std::string& model, OpenCodeLine line);

}  // namespace keyloom::opencode
