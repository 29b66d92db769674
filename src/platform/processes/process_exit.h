// Ending the process at once, without running exit handlers or destructors:
// for when another program (an installer) is about to replace this one's
// files and the event loop and workers may still be running.
#pragma once

namespace keyloom {

[[noreturn]] void exit_at_once(int status);

}  // namespace keyloom
