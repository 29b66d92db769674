// The usage checks every subcommand makes after parsing its arguments.
#pragma once

#include <optional>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"

namespace keyloom::cli {

// Prints help or a usage error when the arguments call for it and returns the
// exit status; nullopt when the handler should go on. `max_positional` is the
// number of positional arguments the subcommand takes. Positional arguments
// are never repeated in messages (they may be keys); of an unknown option
// only the part before "=" is.
std::optional<int> check_args(const Subcommand& self, const ParsedArgs& parsed,
                              std::size_t max_positional);

}  // namespace keyloom::cli
