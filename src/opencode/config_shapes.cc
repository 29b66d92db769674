/*
 * Brings one configuration layer into a single set of forms and then reads facts out of it.
 * lower_native rewrites the layer in place, and invalid_member has to see it afterwards, since a
 * `model` object that has not been lowered is reported as not being text. provider_rules gathers
 * the provider lists and policies into one ordered list, and rule_matches tells whether the
 * resource of such a rule covers a provider id. No state is kept between calls: the layer and the
 * returned rules carry everything.
 */
#include "opencode/config_shapes.h"

#include "opencode/messages.h"

namespace keyloom::opencode {
namespace {

// "provider/model#variant" → "provider/model"; {providerID, model} the same.
void lower_model(Document& model) {
  // The id comes from `model`, else `modelID`, else `id`: {"providerID": "a", "modelID": "b"}
  // gives "a/b". An object that lacks either text is left unchanged.
  if (model.is_object()) {
    const Document* provider = lookup(model, "/providerID");
    const Document* id = lookup(model, "/model");
    if (id == nullptr) id = lookup(model, "/modelID");
    if (id == nullptr) id = lookup(model, "/id");
    if (provider == nullptr || id == nullptr || !provider->is_string() || !id->is_string()) return;
    // Both pointers lead into `model`, so the joined text must be complete before the assignment
    // destroys what they point to.
    model = provider->get<std::string>() + "/" + id->get<std::string>();
  }
  if (!model.is_string()) return;
  const std::string& text = model.get_ref<const std::string&>();
  // The first "#" cuts, so "a/b#high" becomes "a/b". substr makes a new string, which is why
  // `text` may refer to the value being replaced.
  if (const std::size_t hash = text.find('#'); hash != std::string::npos) {
    model = text.substr(0, hash);
  }
}

// `native` merged over `old`, member by member.
void merge_over(Document& old, const Document& native) {
  // Only a pair of objects is merged; an array or a plain value replaces the old one whole. A
  // member that `old` lacks is created as null by the indexing below and therefore takes the
  // native value here.
  if (!old.is_object() || !native.is_object()) {
    old = native;
    return;
  }
  for (auto it = native.begin(); it != native.end(); ++it) merge_over(old[it.key()], it.value());
}

void lower_providers(Document& layer) {
  const Document* native = lookup(layer, "/providers");
  if (native == nullptr || !native->is_object()) return;
  // Built apart from the layer because adding `provider` can move the layer's members and leave
  // `native` dangling.
  Document lowered = Document::object();
  for (auto it = native->begin(); it != native->end(); ++it) {  // before the layer changes
    if (!it.value().is_object()) continue;
    Document entry = Document::object();
    for (auto member = it.value().begin(); member != it.value().end(); ++member) {
      if (member.key() == "settings") {
        entry["options"] = member.value();
      } else if (member.key() == "package" && member.value().is_string()) {
        constexpr std::string_view kSdk = "aisdk:";
        const std::string& package = member.value().get_ref<const std::string&>();
        // "aisdk:@ai-sdk/openai" becomes "@ai-sdk/openai"; a package without the prefix is kept
        // whole.
        entry["npm"] = package.rfind(kSdk, 0) == 0 ? package.substr(kSdk.size()) : package;
      } else {
        entry[member.key()] = member.value();
      }
    }
    lowered[it.key()] = std::move(entry);
  }
  if (!layer.contains("provider") || !layer["provider"].is_object()) {
    layer["provider"] = Document::object();
  }
  merge_over(layer["provider"], lowered);
}

bool is_text_list(const Document& value) {
  // An empty array passes, as it holds nothing that is not text.
  if (!value.is_array()) return false;
  for (const Document& item : value) {
    if (!item.is_string()) return false;
  }
  return true;
}

}  // namespace

void lower_native(Document& layer, OpenCodeLine line) {
  if (!layer.is_object()) return;
  // Copied first: adding a member may move the layer's others.
  if (const Document* found = lookup(layer, "/agents"); found != nullptr && found->is_object()) {
    const Document agents = *found;
    if (!layer.contains("agent") || !layer["agent"].is_object())
      layer["agent"] = Document::object();
    merge_over(layer["agent"], agents);
  }
  if (layer.contains("model")) lower_model(layer["model"]);
  // Comes after the merge of `agents`, so models that arrived from there are lowered too.
  for (const char* group : {"agent", "mode"}) {
    auto found = layer.find(group);
    if (found == layer.end() || !found->is_object()) continue;
    for (auto& [name, agent] : found->items()) {
      if (agent.is_object() && agent.contains("model")) lower_model(agent["model"]);
    }
  }
  if (line == OpenCodeLine::kTwo) lower_providers(layer);
}

std::string invalid_member(const Document& layer) {
  struct Rule {
    const char* member;
    bool (*fits)(const Document&);
    std::string_view expected;
  };
  static const Rule kRules[] = {
      {"model", [](const Document& v) { return v.is_string(); }, kExpectText},
      {"small_model", [](const Document& v) { return v.is_string(); }, kExpectText},
      {"default_agent", [](const Document& v) { return v.is_string(); }, kExpectText},
      {"disabled_providers", is_text_list, kExpectTextList},
      {"enabled_providers", is_text_list, kExpectTextList},
      {"provider", [](const Document& v) { return v.is_object(); }, kExpectObject},
      {"agent", [](const Document& v) { return v.is_object(); }, kExpectObject},
      {"mode", [](const Document& v) { return v.is_object(); }, kExpectObject},
  };
  // Reports the first misfit in table order. An absent member passes, but one set to null is
  // present and fails its type check.
  for (const Rule& rule : kRules) {
    const auto found = layer.find(rule.member);
    if (found != layer.end() && !rule.fits(*found))
      return not_a_configuration(rule.member, rule.expected);
  }
  return {};
}

std::vector<ProviderRule> provider_rules(const Document& layer) {
  std::vector<ProviderRule> out;
  if (const Document* enabled = lookup(layer, "/enabled_providers");
      enabled && enabled->is_array()) {
    // Added even when the list is empty, which then denies every provider. With enabled ["a", "b"]
    // and disabled ["b"] the rules are: deny "*", allow "a", allow "b", deny "b".
    out.push_back({"*", false, "enabled_providers"});
    for (const Document& id : *enabled) {
      if (id.is_string()) out.push_back({id.get<std::string>(), true, "enabled_providers"});
    }
  }
  if (const Document* disabled = lookup(layer, "/disabled_providers");
      disabled && disabled->is_array()) {
    for (const Document& id : *disabled) {
      if (id.is_string()) out.push_back({id.get<std::string>(), false, "disabled_providers"});
    }
  }
  if (const Document* policies = lookup(layer, "/policies"); policies && policies->is_array()) {
    for (const Document& p : *policies) {
      const Document* action = p.is_object() ? lookup(p, "/action") : nullptr;
      const Document* resource = p.is_object() ? lookup(p, "/resource") : nullptr;
      const Document* effect = p.is_object() ? lookup(p, "/effect") : nullptr;
      // An incomplete entry, or one about another action, is passed over without affecting the
      // rest.
      if (action == nullptr || *action != "provider.use" || resource == nullptr ||
          !resource->is_string() || effect == nullptr || !effect->is_string()) {
        continue;
      }
      // Any effect text other than "allow" becomes a denial.
      out.push_back({resource->get<std::string>(), *effect == "allow", "policies"});
    }
  }
  return out;
}

bool rule_matches(const std::string& resource, const std::string& provider) {
  // Glob with "*" alone, iteratively: the last star is where to retry.
  std::size_t r = 0, p = 0, star = std::string::npos, from = 0;
  while (p < provider.size()) {
    if (r < resource.size() && resource[r] == '*') {
      // The star first stands for nothing; `from` remembers where its run began so that it can be
      // lengthened later.
      star = r++;
      from = p;
    } else if (r < resource.size() && resource[r] == provider[p]) {
      ++r;
      ++p;
    } else if (star != std::string::npos) {
      // Mismatch after a star: let it swallow one more character and try again. For "a*c" against
      // "abcc" the star takes "b", the first "c" matches too early, and the retry with "bc"
      // reaches the end.
      r = star + 1;
      p = ++from;
    } else {
      return false;
    }
  }
  while (r < resource.size() && resource[r] == '*') ++r;
  // The whole pattern must be used up: "openai" does not match "open", while "open*" does, its
  // star standing for nothing.
  return r == resource.size();
}

}  // namespace keyloom::opencode
