#include "platform/processes/command_search.h"

namespace keyloom {

char path_list_separator() { return ':'; }

std::vector<std::string> command_file_names(std::string_view command) {
  return {std::string(command)};
}

std::filesystem::path npm_command_folder(const std::filesystem::path& prefix) {
  return prefix / "bin";
}

std::optional<std::filesystem::path> npm_default_prefix(Environment& /*env*/) {
  return std::nullopt;
}

}  // namespace keyloom
