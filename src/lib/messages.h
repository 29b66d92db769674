// The program's own sentences, one function each: its --help, what it says
// without a display, and a command that ran out of memory.
#pragma once

#include <string>
#include <string_view>

namespace keyloom::lib {

std::string program_help(std::string_view product_name);
std::string no_display();
std::string out_of_memory();

}  // namespace keyloom::lib
