/*
 * Applies OpenCode's rules by looking up members of the merged configuration and falling back on
 * built-in agent names. The default agent is chosen with the same usability check that callers can
 * run on the result, which may itself be unusable. The model check stands apart: it tests the
 * provider's lists, then the model's status, and returns the first member that rules the model
 * out.
 */
#include "opencode/config_rules.h"

#include <algorithm>
#include <iterator>

#include "base/path_text.h"
#include "base/text.h"
#include "opencode/messages.h"

namespace keyloom::opencode {
namespace {

// OpenCode's own agents: the primary ones it can start with, and the rest.
constexpr const char* kPrimaryAgents[] = {"build", "plan"};
constexpr const char* kSubagents[] = {"general", "explore"};
constexpr const char* kHiddenAgents[] = {"compaction", "summary", "title"};

template <std::size_t N>
bool among(const char* const (&names)[N], const std::string& name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

// The first reason that applies is returned, so an agent both disabled and hidden is reported as
// disabled.
std::string_view agent_unusable(const Document& agents, const std::string& name) {
  const Document* agent = lookup(agents, "/" + pointer_token(name));
  const Document* disable = agent != nullptr ? lookup(*agent, "/disable") : nullptr;
  const Document* mode = agent != nullptr ? lookup(*agent, "/mode") : nullptr;
  const Document* hidden = agent != nullptr ? lookup(*agent, "/hidden") : nullptr;
  if (disable != nullptr && *disable == true) return kAgentDisabled;
  // A mode written as a string overrides the built-in role: "general" with mode "primary" gets
  // past this check, without a mode it does not.
  if (mode != nullptr && mode->is_string()) {
    if (*mode == "subagent") return kAgentSubagent;
  } else if (among(kSubagents, name)) {
    return kAgentSubagent;
  }
  // An explicit false lifts the built-in hiding, so "title" with hidden false passes.
  if ((hidden != nullptr && *hidden == true) || (hidden == nullptr && among(kHiddenAgents, name))) {
    return kAgentHidden;
  }
  if (agent == nullptr && !among(kPrimaryAgents, name) && !among(kSubagents, name) &&
      !among(kHiddenAgents, name)) {
    return kAgentUnknown;
  }
  return {};
}

const Document& agents_of(const Document& merged) {
  // Static, so the reference returned for a missing or non-object member stays valid; otherwise
  // the result points into `merged` and lives only as long.
  static const Document kNone = Document::object();
  const Document* agents = lookup(merged, "/agent");
  return agents != nullptr && agents->is_object() ? *agents : kNone;
}

std::string default_agent(const Document& merged, OpenCodeLine line) {
  const Document* chosen = lookup(merged, "/default_agent");
  if (chosen != nullptr && chosen->is_string() &&
      (line == OpenCodeLine::kOne ||
       agent_unusable(agents_of(merged), chosen->get<std::string>()).empty())) {
    return chosen->get<std::string>();
  }
  for (const char* name : kPrimaryAgents) {
    if (agent_unusable(agents_of(merged), name).empty()) return name;
  }
  // Reached when both primary agents are ruled out, so this name fails agent_unusable too.
  return "build";
}

std::pair<std::string, std::string> model_taken_out(const Context& ctx, const Document& merged,
                                                    const std::string& model, OpenCodeLine line) {
  // Only the first slash splits: "relay/a/b" is provider "relay" and id "a/b".
  const std::size_t slash = model.find('/');
  if (slash == std::string::npos) return {};
  const std::string provider = model.substr(0, slash);
  const std::string id = model.substr(slash + 1);
  const std::string base = "/provider/" + pointer_token(provider);
  const std::string name = "provider." + provider;
  auto listed = [&](const Document* list) {
    return list->is_array() && std::find(list->begin(), list->end(), Document(id)) != list->end();
  };
  const bool one = line == OpenCodeLine::kOne;
  // An empty whitelist takes out every model of the provider, an empty blacklist none.
  if (const Document* white = lookup(merged, base + "/whitelist"); one && white && !listed(white)) {
    return {name + ".whitelist", base + "/whitelist"};
  }
  if (const Document* black = lookup(merged, base + "/blacklist"); one && black && listed(black)) {
    return {name + ".blacklist", base + "/blacklist"};
  }
  // pointer_token keeps a slash in the id from being read as another step of the pointer.
  const std::string status_pointer = base + "/models/" + pointer_token(id) + "/status";
  const Document* status = lookup(merged, status_pointer);
  bool out = status != nullptr && *status == "deprecated";
  if (one && status != nullptr && *status == "alpha") {
    std::optional<Environment::NativeString> flag =
        ctx.env.variable("OPENCODE_ENABLE_EXPERIMENTAL_MODELS");
    // An unset flag reads as empty text, so alpha stays out; "TRUE" lets it in, "yes" does not.
    const std::string text = flag ? ascii_lower(native_string_text(*flag)) : std::string();
    out = text != "1" && text != "true";
  }
  if (out) return {name + ".models." + id + ".status", status_pointer};
  return {};
}

}  // namespace keyloom::opencode
