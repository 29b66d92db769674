// Starting another program that is installed beside this executable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyloom::cli {

// Runs `program` (found as sibling_path.h says) with `args`
// and answers its exit status; on POSIX it replaces this process. Standard
// input, output and error are shared. When it cannot be started, the reason
// goes to stderr and the answer is 1.
int run_sibling(std::string_view program, const std::vector<std::string>& args);

}  // namespace keyloom::cli
