// The program's arguments as UTF-8 text. On Windows main()'s argv is in the
// legacy code page, which loses what it cannot show (a Chinese folder name on
// a Western system, or any emoji), so the wide command line is read instead.
#pragma once

#include <string>
#include <vector>

namespace keyloom {

// The arguments after the program name.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace keyloom
