// The command line's exit statuses, shared by every subcommand.
#pragma once

namespace keyloom::cli {

inline constexpr int kExitOk = 0;
// The engine (or the updater) answered with an error; its message is on stderr.
inline constexpr int kExitFailure = 1;
// The command line or the standard input was not understood; nothing was done.
inline constexpr int kExitUsage = 2;

}  // namespace keyloom::cli
