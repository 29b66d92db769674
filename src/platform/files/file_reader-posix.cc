#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_reader.h"
#include "platform/files/file_status-posix.h"
#include "platform/files/read_error.h"

namespace keyloom {
namespace {

std::error_code kind_error(mode_t mode) {
  if (S_ISDIR(mode)) return {EISDIR, std::system_category()};
  if (S_ISFIFO(mode)) return ReadError::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return ReadError::kDevice;
  if (S_ISSOCK(mode)) return ReadError::kSocket;
  return ReadError::kNotRegular;
}

}  // namespace

FileReader::~FileReader() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::error_code FileReader::open(const std::filesystem::path& path) {
  // Opening a FIFO without O_NONBLOCK waits for a writer, possibly forever;
  // nothing is read before the file is known to be a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {errno, std::system_category()};
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {errno, std::system_category()};
  if (!S_ISREG(st.st_mode)) return kind_error(st.st_mode);
  // Back to blocking reads. O_NONBLOCK is the only status flag set at open.
  if (::fcntl(fd, F_SETFL, 0) != 0) return {errno, std::system_category()};
  status_ = posix_file_status(st);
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
    if (errno != EINTR) return {errno, std::system_category()};
  }
}

}  // namespace keyloom
