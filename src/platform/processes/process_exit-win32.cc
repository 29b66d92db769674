/*
 * Hands the status straight to the C runtime's _exit, which never returns.
 */
#include <stdlib.h>

#include "platform/processes/process_exit.h"

namespace keyloom {

void exit_at_once(int status) { ::_exit(status); }

}  // namespace keyloom
