// A byte limit as the updater's messages state it: whole MiB when it is one,
// else the exact count.
#pragma once

#include <cstdint>
#include <string>

namespace keyloom::updater {

std::string size_text(std::uint64_t bytes);

}  // namespace keyloom::updater
