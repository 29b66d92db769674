// The command line's sentences for the user, one named function each.
#pragma once

#include <string>
#include <string_view>

namespace keyloom::cli {

// A slot whose apiKey in the file holds an OpenCode reference: its state in
// the summary, and what doctor names as the cause.
std::string key_reference_state();
std::string key_reference_problem(std::string_view label);

}  // namespace keyloom::cli
