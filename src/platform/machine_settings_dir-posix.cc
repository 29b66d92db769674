// Linux: OpenCode's fixed system folder.
#include "platform/opencode_managed_dir.h"

namespace keyloom {

std::filesystem::path opencode_managed_dir(Environment&) { return "/etc/opencode"; }

}  // namespace keyloom
