// The steps of apply_config that shape the new document: the keys put in
// place and the default model chosen.
#pragma once

#include <array>
#include <string>

#include "opencode/document.h"
#include "opencode/key_rule.h"

namespace keyloom::opencode {

// One outcome per slot, in slot order.
using SlotOutcomes = std::array<KeyOutcome, 3>;

// A fresh template with every accepted key put in place of its placeholder.
Document build_config(const SlotOutcomes& outcomes);

// Keeps the default model when its provider has a key; otherwise points it
// at the first model of the first slot that has one.
void choose_default_model(Document& doc, const SlotOutcomes& outcomes);

// The display name of the document's "model", or the "model" text itself.
std::string default_model_name(const Document& doc);

}  // namespace keyloom::opencode
