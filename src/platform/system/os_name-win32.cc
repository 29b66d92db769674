/*
 * Names the system for Windows builds; the view refers to a literal.
 */
#include "platform/system/os_name.h"

namespace keyloom {

std::string_view os_name() { return "windows"; }

}  // namespace keyloom
