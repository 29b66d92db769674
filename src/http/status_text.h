// Standard reason phrases of HTTP status codes, for messages that name a
// status the way a person reads it ("404 Not Found").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keyloom::http {

// The registered reason phrase of the code, or nothing for a code without one.
std::optional<std::string_view> reason_phrase(long status);

// The code and its reason phrase separated by a blank, "<unknown status code>"
// standing in for a missing phrase: "404 Not Found", "599 <unknown status code>".
std::string status_text(long status);

}  // namespace keyloom::http
