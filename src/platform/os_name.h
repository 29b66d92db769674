// What this build of the program is, as the update service names it: the
// operating-system part of the platform keys and the kind of package the
// program is delivered as. The updater asks for releases of this kind only.
#pragma once

#include <string_view>

namespace keyloom {

struct UpdateTarget {
  std::string_view os;      // "windows", "linux"
  std::string_view bundle;  // "nsis", "deb", ...
};

UpdateTarget update_target();

}  // namespace keyloom
