// Reading a file from its start to its end in pieces, for files too large to
// hold whole (an update file whose signature is checked as it streams by).
// Plain system calls, not iostreams: linking those brings their locale
// machinery into the program, which every short run of keyloom-cli would pay
// for in loading and relocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace keyloom {

class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Opens `path` for reading (shared with writers, as other programs open it).
  std::error_code open(const std::filesystem::path& path);
  // Reads up to `size` bytes into `buffer`; *got is 0 at the end of the file.
  std::error_code read(char* buffer, std::size_t size, std::size_t* got);

 private:
  std::intptr_t handle_ = -1;  // the descriptor or HANDLE; -1 when closed
};

}  // namespace keyloom
