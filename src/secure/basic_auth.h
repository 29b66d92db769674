// The value of an HTTP "Authorization: Basic" header: how a loopback server
// started with a password of ours (the user's OpenCode) is asked.
#pragma once

#include <string>
#include <string_view>

namespace keyloom::secure {

// "Basic " and base64 of "user:password".
std::string basic_authorization(std::string_view user, std::string_view password);

}  // namespace keyloom::secure
