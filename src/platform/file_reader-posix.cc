/*
 * Wraps one descriptor, read from its current position and closed by the destructor.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_reader.h"

namespace keyloom {

FileReader::~FileReader() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::error_code FileReader::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  // Closing comes after a successful open, so a failed one leaves the earlier file readable.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = fd;
  return {};
}

std::error_code FileReader::read(char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return {};
    }
    // An interrupting signal is no failure: the read is tried again.
    if (errno != EINTR) return {errno, std::generic_category()};
  }
}

}  // namespace keyloom
