// The built-in template: the complete OpenCode configuration this program
// writes, with placeholders where the user's keys go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "opencode/document.h"

namespace keyloom::opencode {

// The template as one JSON text in the file layout, with the deployment's
// schema address and relay origin put in. Built once, at first use.
const std::string& template_text();

// A fresh document parsed from the template text; every caller owns its own.
Document builtin_template();

// The display names of a provider's models, in document order; a model
// without a text "name" contributes its id.
std::vector<std::string> model_names(const Document& doc, std::string_view provider_id);

}  // namespace keyloom::opencode
