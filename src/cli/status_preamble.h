// What `status` and `doctor` both do before they show anything: their
// options (--json, --dir PATH and the command's own), OpenCode's start
// folder, and one read of the file and the layers over it.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/records.h"
#include "platform/system/environment.h"

namespace keyloom::cli {

struct StatusInput {
  ParsedArgs parsed;
  std::unique_ptr<Environment> start_folder;  // the environment with --dir's folder, if given
  StatusRead read;
};

// The exit status when the command is done already (help, a usage error, a
// folder that does not exist, an engine failure); nothing when *out is ready.
std::optional<int> status_preamble(const Subcommand& self, const std::vector<std::string>& args,
                                   std::initializer_list<std::string_view> flags, StatusInput* out);

}  // namespace keyloom::cli
