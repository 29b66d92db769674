// Starting another program that is installed beside this executable.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace keyloom::cli {

// Runs `program` (found as sibling_path.h says) with `args`
// and answers its exit status; on POSIX it replaces this process. Standard
// input, output and error are shared. When it cannot be started, the reason
// goes to stderr and the answer is 1.
int run_sibling(std::string_view program, const std::vector<std::string>& args);

// Where `program` is (the first candidate that exists, else the last one), or
// the reason keyloom-cli cannot tell where it is itself.
Result<std::filesystem::path> sibling_program(std::string_view program);

}  // namespace keyloom::cli
