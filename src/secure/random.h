// Random bytes from the system's secure source, for secrets such as the
// bridge's per-start token.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace keyloom::secure {

// `count` random bytes written as lower-case hex (2 * count characters), or
// the reason there are none.
Result<std::string> random_hex(std::size_t count);

}  // namespace keyloom::secure
