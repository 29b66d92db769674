// The `update` subcommands: verify runs in keyloom-cli, check in
// keyloom-cli-update.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"

namespace keyloom::cli {

// `update verify` (in keyloom-cli itself).
int run_verify(const Subcommand& self, const std::vector<std::string>& args);

// The program name keyloom-cli starts for `update check`, beside its own executable.
inline constexpr std::string_view kUpdateProgram = "keyloom-cli-update";

// keyloom-cli-update's entry: the words after "update", as UTF-8.
int run_update_main(const std::vector<std::string>& args);

}  // namespace keyloom::cli
