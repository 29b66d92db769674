// The file-system operations the configuration engine needs, behind an
// abstract interface so that file replacement and backups can be tested
// without a disk and with injected faults. The real implementation is chosen
// per platform in CMake (file_system-posix.cc today).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace keyloom {

// True when the OS reports the entry, or a directory on its path, as missing.
bool is_not_found(const std::error_code& ec);
// True when the OS refused to create an entry because one of that name exists.
bool is_already_exists(const std::error_code& ec);
// The operating system's own text for an error, the one place where an OS
// error becomes words in a message.
std::string error_text(const std::error_code& ec);

// An open file created by FileSystem::create_exclusive.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual std::error_code write(std::string_view bytes) = 0;  // writes all bytes
  virtual std::error_code sync() = 0;                         // data and metadata
  virtual std::error_code close() = 0;
};

struct DirEntry {
  std::filesystem::path path;                   // directory joined with the name
  std::chrono::system_clock::time_point mtime;  // of the entry itself (symlinks not followed)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the whole file into *out. Only a regular file is read: a FIFO, a
  // device or a socket fails at once (opened without blocking, never read),
  // as does a file beyond kMaxReadBytes (read_error.h); running out of
  // memory is an error too, never an exception.
  virtual std::error_code read_file(const std::filesystem::path& path, std::string* out) = 0;
  // Creates the directory and every missing parent; an existing directory is fine.
  virtual std::error_code create_directories(const std::filesystem::path& dir) = 0;
  // Creates a new file for writing; fails if any entry of that name exists.
  // Owner-only permissions (0600 on POSIX): the files written hold API keys.
  virtual std::error_code create_exclusive(const std::filesystem::path& path,
                                           std::unique_ptr<WritableFile>* out) = 0;
  // Renames, replacing an existing target atomically.
  virtual std::error_code rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
  // Renames only if no entry named `to` exists (a dangling symbolic link
  // counts as existing); otherwise fails with an error for which
  // is_already_exists() holds and leaves both names as they were. Two
  // processes can never both succeed for the same `to`.
  virtual std::error_code rename_no_replace(const std::filesystem::path& from,
                                            const std::filesystem::path& to) = 0;
  virtual std::error_code remove(const std::filesystem::path& path) = 0;
  // Whether an entry exists, following symbolic links; any failure counts as "no".
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Lists a directory; entries that cannot be read are skipped.
  virtual std::error_code list_directory(const std::filesystem::path& dir,
                                         std::vector<DirEntry>* out) = 0;
  // Reads a regular file of at most `max_bytes` into *out, for files that
  // other programs own and that may be anything: fails with
  // std::errc::file_too_large past the bound and with std::errc::not_supported
  // for what is not a regular file (a device or a pipe, which could be endless
  // or never answer); neither is read further.
  virtual std::error_code read_small_file(const std::filesystem::path& path, std::size_t max_bytes,
                                          std::string* out) = 0;
  // The name the file system itself gives an existing entry: symbolic links
  // followed, and on Windows short (8.3) names and letter case as stored,
  // for telling whether two paths lead to the same place.
  virtual std::error_code final_path(const std::filesystem::path& path,
                                     std::filesystem::path* out) = 0;
};

// The process-wide real file system of this platform.
FileSystem& real_file_system();

}  // namespace keyloom
