#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/private_directory.h"

namespace keyloom {

std::error_code create_private_directory(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0) return {errno, std::generic_category()};
  // The umask may have taken bits, never added them; 0700 is set as asked.
  if (::chmod(dir.c_str(), 0700) != 0) {
    const std::error_code ec{errno, std::generic_category()};
    ::rmdir(dir.c_str());
    return ec;
  }
  return {};
}

}  // namespace keyloom
