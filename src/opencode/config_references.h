// {env:NAME} and {file:PATH} in an OpenCode configuration text, resolved as
// OpenCode resolves them before it parses the text: every "{env:NAME}" becomes
// the variable's value as it is (nothing when unset), then every "{file:PATH}"
// outside a "//" line becomes that file's text, trimmed and escaped for a JSON
// string. PATH may start with "~/" (the home folder); a relative one is taken
// from `base_dir` (the layer's own folder). A file that cannot be read makes
// OpenCode refuse the whole configuration, so it is an error here too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "opencode/engine.h"

namespace keyloom::opencode {

// At most this many references per text, and the result at most this large:
// a layer is a small hand-written file.
inline constexpr std::size_t kMaxReferences = 64;
inline constexpr std::size_t kMaxResolvedBytes = 4 << 20;

bool has_references(std::string_view text);

// The text with its references resolved, or why OpenCode would not load it.
Result<std::string> resolve_references(const Context& ctx, std::string_view text,
                                       const std::filesystem::path& base_dir,
                                       const std::filesystem::path& home);

// Whether the whole text is one reference ("{env:MY_GEM_KEY}"): its name is
// no secret and is shown as it is.
bool is_reference(std::string_view text);

}  // namespace keyloom::opencode
