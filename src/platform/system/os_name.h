// The operating system this build is for, in lower case: "linux", "windows".
#pragma once

#include <string_view>

namespace keyloom {

std::string_view os_name();

}  // namespace keyloom
