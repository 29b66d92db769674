/*
 * Hands out references, so both objects must outlive the returned Context.
 */
#include "opencode/engine.h"

namespace keyloom::opencode {

Context system_context() { return Context{real_file_system(), real_environment()}; }

}  // namespace keyloom::opencode
