#include "platform/processes/command_line.h"

namespace keyloom {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace keyloom
