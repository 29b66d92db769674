// The Windows build ships as an NSIS installer.
#include "platform/update_target.h"

namespace keyloom {

UpdateTarget update_target() { return {"windows", "nsis"}; }

}  // namespace keyloom
