#include <system_error>

#include "platform/files/temp_directory.h"

namespace keyloom {

std::filesystem::path temp_directory() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return "/tmp";
  return dir;
}

}  // namespace keyloom
