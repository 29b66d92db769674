// How deep a JSON text's arrays and objects nest, found by one pass over its
// characters (strings skipped): a hostile text is refused before a tree is
// built from it, so nothing deep is ever parsed, copied or freed recursively.
#pragma once

#include <cstddef>
#include <string_view>

namespace keyloom {

bool json_nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace keyloom
