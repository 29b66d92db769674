/*
 * Supplies the Windows answers for finding a command: the separator inside PATH, the names to try
 * in each folder, and npm's folder under APPDATA, which is nullopt when that variable is unset or
 * empty.
 */
#include "platform/processes/command_search.h"

namespace keyloom {

char path_list_separator() { return ';'; }

std::vector<std::string> command_file_names(std::string_view command) {
  return {std::string(command) + ".exe", std::string(command) + ".cmd"};
}

std::filesystem::path npm_command_folder(const std::filesystem::path& prefix) { return prefix; }

std::optional<std::filesystem::path> npm_default_prefix(Environment& env) {
  std::optional<Environment::NativeString> data = env.variable("APPDATA");
  if (!data || data->empty()) return std::nullopt;
  return std::filesystem::path(*data) / L"npm";
}

}  // namespace keyloom
