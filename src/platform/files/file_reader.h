// Reading a file other programs may have put anywhere: opened only when it is
// a regular file (a FIFO, a device or a socket is refused before anything is
// read, and the open itself never waits), read in pieces or whole up to a
// bound. The handle closes itself. Every read of a whole file goes through
// here, and `update verify` streams large files through it.
// Plain system calls, not iostreams: linking those brings their locale
// machinery into the program, which every short run of keyloom-cli would pay
// for in loading and relocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files/file_system.h"

namespace keyloom {

class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Opens `path` for reading (shared with writers, as other programs open it).
  // What is not a regular file fails with a ReadError (read_error.h), a
  // directory with the system's own error.
  std::error_code open(const std::filesystem::path& path);
  // The open file's own status (not the name's, which may change meanwhile).
  const FileStatus& status() const { return status_; }
  // Reads up to `size` bytes into `buffer`; *got is 0 at the end of the file.
  std::error_code read(char* buffer, std::size_t size, std::size_t* got);
  // Reads the rest of the file into *out, sized from the status; fails with
  // std::errc::file_too_large past `max_bytes` (read no further) and with
  // std::errc::not_enough_memory when memory runs out.
  std::error_code read_all(std::size_t max_bytes, std::string* out);

 private:
  std::intptr_t handle_ = -1;  // the descriptor or HANDLE; -1 when closed
  FileStatus status_;
};

// The whole of a regular file up to `max_bytes`, with its status when `status`
// is given: FileSystem::read on every platform.
std::error_code read_whole_file(const std::filesystem::path& path, std::size_t max_bytes,
                                std::string* out, FileStatus* status);

}  // namespace keyloom
