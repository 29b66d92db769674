// The platform layer's sentences, one function each: the texts of its own
// error codes and what it says when the system cannot answer.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/name_error.h"
#include "platform/files/read_error.h"

namespace keyloom {

std::string read_error_text(ReadError e);
std::string name_error_text(NameError e);
// Neither HOME nor the user database names a home folder; `reason` is the
// lookup's own failure, empty when it merely found nothing.
std::string no_home_text(unsigned long uid, std::string_view reason);
// A system code with the system's own text after it: "0x80070005（拒绝访问。）".
std::string code_with_text(std::string_view code, std::string_view text);

}  // namespace keyloom
