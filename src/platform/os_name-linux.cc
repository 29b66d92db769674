// The Linux build ships as a Debian package.
#include "platform/update_target.h"

namespace keyloom {

UpdateTarget update_target() { return {"linux", "deb"}; }

}  // namespace keyloom
