// The new document: the template with the accepted keys in place, and the
// default model moved to a provider that has a key.
#include "opencode/build_config.h"

#include <string_view>

#include "opencode/slots.h"
#include "opencode/template.h"

namespace keyloom::opencode {
namespace {

// Gives an empty string for a document that is no object, a missing "model" or one that is not a
// string, so callers need no checks of their own.
std::string model_text(const Document& doc) {
  auto it = doc.is_object() ? doc.find("model") : doc.end();
  if (it == doc.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

Document build_config(const SlotOutcomes& outcomes) {
  Document doc = builtin_template();
  for (std::size_t i = 0; i < slots().size(); ++i) {
    // A slot without an accepted key keeps the template's placeholder.
    if (!outcomes[i].is_key()) continue;
    Document* key = lookup(doc, api_key_pointer(slots()[i].provider_id));
    if (key != nullptr && key->is_string()) *key = outcomes[i].text;
  }
  return doc;
}

void choose_default_model(Document& doc, const SlotOutcomes& outcomes) {
  const std::string model = model_text(doc);
  // The view points into model, which must outlive it. Without a slash, find gives npos and the
  // whole text counts as the provider.
  const std::string_view provider = std::string_view(model).substr(0, model.find('/'));
  for (std::size_t i = 0; i < slots().size(); ++i) {
    if (outcomes[i].is_key() && slots()[i].provider_id == provider) return;
  }
  for (std::size_t i = 0; i < slots().size(); ++i) {
    if (!outcomes[i].is_key()) continue;
    const std::string_view first_provider = slots()[i].provider_id;
    const Document* models = lookup(doc, models_pointer(first_provider));
    // Only the first slot with a key is tried. If it lists no models, "model" stays as it was and
    // later slots are not looked at.
    if (models != nullptr && models->is_object() && !models->empty()) {
      doc["model"] = std::string(first_provider) + "/" + models->begin().key();
    }
    return;
  }
}

// Splits at the first slash only, so "p/a/b" looks up model "a/b" of provider "p".
std::string default_model_name(const Document& doc) {
  std::string model = model_text(doc);
  const std::size_t slash = model.find('/');
  if (slash == std::string::npos) return model;
  const Document* name = lookup(doc, model_name_pointer(std::string_view(model).substr(0, slash),
                                                        std::string_view(model).substr(slash + 1)));
  if (name != nullptr && name->is_string()) return name->get<std::string>();
  return model;
}

}  // namespace keyloom::opencode
