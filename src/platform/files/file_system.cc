/*
 * Both wrappers make a single call to the virtual read() and differ only in how they translate its
 * error.
 */
#include "platform/files/file_system.h"

#include "platform/files/read_error.h"

namespace keyloom {

std::error_code FileSystem::read_file(const std::filesystem::path& path, std::string* out,
                                      FileStatus* status) {
  std::error_code ec = read(path, kMaxReadBytes, out, status);
  if (ec == std::errc::file_too_large) return ReadError::kTooLarge;
  return ec;
}

std::error_code FileSystem::read_small_file(const std::filesystem::path& path,
                                            std::size_t max_bytes, std::string* out) {
  std::error_code ec = read(path, max_bytes, out, nullptr);
  // A FIFO (a ReadError) or a directory becomes not_supported, while file_too_large matches
  // neither test and passes through.
  if (ec.category() == read_error_category() || ec == std::errc::is_a_directory)
    return std::make_error_code(std::errc::not_supported);
  return ec;
}

}  // namespace keyloom
