/*
 * Pairs each slot's saved key with the protocol and model ids needed to check it. The built-in
 * template is loaded once per call; for each slot the provider id is found in the table of known
 * slots and then used to read that provider's models from the template.
 */
#include "relay/saved_key_probes.h"

#include <string>
#include <string_view>

#include "opencode/document.h"
#include "opencode/slots.h"
#include "opencode/template.h"

namespace keyloom::relay {
namespace {

// The protocol each slot's provider speaks, as the template configures it.
RelayProtocol protocol_of(std::string_view slot_id) {
  if (slot_id == "gemini") return RelayProtocol::kGemini;
  if (slot_id == "claude") return RelayProtocol::kAnthropic;
  // Every other slot id, an unknown one included, is treated as OpenAI-style.
  return RelayProtocol::kOpenAi;
}

// The model ids the template configures for a provider, in template order.
std::vector<std::string> template_model_ids(const opencode::Document& doc,
                                            std::string_view provider_id) {
  std::vector<std::string> ids;
  // A missing or non-object entry yields no ids, so the check reports no missing models for that
  // slot.
  const opencode::Document* models = opencode::lookup(doc, opencode::models_pointer(provider_id));
  if (models != nullptr && models->is_object()) {
    for (const auto& [id, model] : models->items()) ids.push_back(id);
  }
  return ids;
}

}  // namespace

std::vector<RelayProbe> saved_key_probes(const opencode::ConfigState& state) {
  const opencode::Document doc = opencode::builtin_template();
  std::vector<RelayProbe> probes;
  for (const auto& slot : state.slots) {
    std::string provider_id;
    for (const auto& known : opencode::slots()) {
      if (known.id == slot.id) provider_id = known.provider_id;
    }
    probes.push_back({protocol_of(slot.id), slot.saved_key, template_model_ids(doc, provider_id)});
  }
  return probes;
}

}  // namespace keyloom::relay
