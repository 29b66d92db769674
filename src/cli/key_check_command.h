// `keyloom-cli check`: asks the relay whether each saved key works. It lives
// in its own program, keyloom-cli-check, which keyloom-cli starts for it,
// so that the common commands start without loading the HTTP client.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyloom::relay {
struct RelayCheckOptions;
}

namespace keyloom::cli {

// The program name keyloom-cli starts for `check`, beside its own executable.
inline constexpr std::string_view kCheckProgram = "keyloom-cli-check";

// keyloom-cli-check's entry: the words after "check", as UTF-8;
// `relay` holds the relay's origin (and, in tests, a CA to trust).
int run_check_main(const std::vector<std::string>& args, const relay::RelayCheckOptions& relay);

}  // namespace keyloom::cli
