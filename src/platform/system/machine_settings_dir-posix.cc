// POSIX: the fixed system configuration folder.
#include "platform/system/machine_settings_dir.h"

namespace keyloom {

std::filesystem::path machine_settings_dir(Environment&) { return "/etc"; }

}  // namespace keyloom
