// Keys that pass the key rule for whatever prefix the build uses.
#pragma once

#include <string>

#include "config/build_settings.h"

namespace keyloom::testing {

inline std::string key(const std::string& rest) { return std::string(build::kKeyPrefix) + rest; }

}  // namespace keyloom::testing
