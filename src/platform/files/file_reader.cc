#include "platform/files/file_reader.h"

#include <new>
#include <stdexcept>

namespace keyloom {

std::error_code read_whole_file(const std::filesystem::path& path, std::size_t max_bytes,
                                std::string* out, FileStatus* status) {
  FileReader file;
  if (std::error_code ec = file.open(path)) return ec;
  if (std::error_code ec = file.read_all(max_bytes, out)) return ec;
  if (status != nullptr) *status = file.status();
  return {};
}

std::error_code FileReader::read_all(std::size_t max_bytes, std::string* out) {
  if (status_.size > max_bytes) return std::make_error_code(std::errc::file_too_large);
  try {
    // Straight into the final string; a file that grows meanwhile, or that
    // reports no size at all (some kernel files), goes on through a probe.
    std::string bytes(static_cast<std::size_t>(status_.size), '\0');
    std::size_t have = 0;
    for (;;) {
      char probe[4096];
      const bool direct = have < bytes.size();
      std::size_t got = 0;
      if (std::error_code ec = direct ? read(bytes.data() + have, bytes.size() - have, &got)
                                      : read(probe, sizeof probe, &got)) {
        return ec;
      }
      if (got == 0) break;
      if (have + got > max_bytes) return std::make_error_code(std::errc::file_too_large);
      if (!direct) bytes.append(probe, got);
      have += got;
    }
    bytes.resize(have);  // the file shrank while being read
    *out = std::move(bytes);
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  } catch (const std::length_error&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
  return {};
}

}  // namespace keyloom
