#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/processes/own_program.h"

namespace keyloom {

std::vector<std::string> own_command_line() {
  // The arguments as the kernel recorded them at start, NUL-separated.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : raw) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return args;
}

std::filesystem::path own_executable() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return {};
  // The kernel marks a file that a package upgrade has replaced; the new
  // file is at the same place.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    path.resize(path.size() - kDeleted.size());
  }
  return path;
}

}  // namespace keyloom
