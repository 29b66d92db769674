// Reading the configuration layers the way OpenCode reads them: JSON with
// comments and trailing commas (JSONC). Only for looking at what OpenCode
// will see; the saved keys are still read from strict JSON alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "opencode/document.h"

namespace keyloom::opencode {

// Layers are small hand-written files; anything larger is not read.
inline constexpr std::size_t kMaxLayerBytes = 1 << 20;
// ... and all the layers of one search together, what their references bring
// in included: past this the layers left are not read (a deep project tree
// of large files would otherwise cost gigabytes).
inline constexpr std::size_t kMaxLayersTotalBytes = 8u << 20;
// Nesting deeper than this is refused: walking and copying documents recurses.
inline constexpr std::size_t kMaxJsoncDepth = kMaxNesting;

// The text with "//" line comments and "/* */" block comments turned into
// blanks (line feeds kept) and every comma that only white space and
// comments separate from a closing "}" or "]" dropped; strings are left as
// they are. Nothing when a block comment or a string does not end, or the
// brackets nest deeper than kMaxJsoncDepth.
std::optional<std::string> strip_jsonc(std::string_view text);

// A JSONC text as a document (a leading byte-order mark is skipped), or
// nothing when it is not one.
std::optional<Document> parse_jsonc(std::string_view bytes);

}  // namespace keyloom::opencode
