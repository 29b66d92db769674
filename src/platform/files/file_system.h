// The file-system operations the configuration engine needs, behind an
// abstract interface so that file replacement and backups can be tested
// without a disk and with injected faults. The real implementation is chosen
// per platform in CMake (file_system-posix.cc today).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/wall_time.h"

namespace keyloom {

// True when the OS reports the entry, or a directory on its path, as missing.
bool is_not_found(const std::error_code& ec);
// True when the path is longer than the system can name.
bool is_name_too_long(const std::error_code& ec);
// True when the OS refused to create an entry because one of that name exists.
bool is_already_exists(const std::error_code& ec);
// True when a write failed for want of room (a full disk, a used-up quota).
bool is_disk_full(const std::error_code& ec);
// True when a write failed because the file system (or medium) is read-only.
bool is_read_only(const std::error_code& ec);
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
  std::filesystem::path path;  // directory joined with the name
  WallTime mtime;              // of the entry itself (symlinks not followed)
};

// What a directory entry is, as the entry itself (a symbolic link is not
// followed), and what tells one file from another that later took its name.
struct FileStatus {
  enum class Kind { kFile, kDirectory, kSymlink, kOther } kind = Kind::kFile;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;  // the file index on Windows
  std::uint64_t size = 0;
  std::int64_t mtime_s = 0;  // seconds and nanoseconds since 1970
  std::uint32_t mtime_ns = 0;
  std::uint64_t links = 1;  // names of the file (hard links)
  // The user id owning the entry itself; nothing where the system has no
  // such ids (Windows).
  std::optional<std::uint32_t> owner;

  // The same file with the same content as far as the system tells: an
  // editor that saved in the meantime (a new file renamed over the name, or
  // new bytes written in place) changes one of these.
  bool same_file(const FileStatus& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           mtime_s == other.mtime_s && mtime_ns == other.mtime_ns;
  }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The one read of a whole file, bounded by `max_bytes`. Only a regular file
  // is read: a FIFO, a device or a socket fails at once (opened without
  // blocking, never read), with a ReadError (read_error.h). Past the bound it
  // fails with std::errc::file_too_large and reads no further; running out of
  // memory is an error too, never an exception. `status`, when given, is of
  // the file read (the open handle's, not the name's).
  virtual std::error_code read(const std::filesystem::path& path, std::size_t max_bytes,
                               std::string* out, FileStatus* status) = 0;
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
  // Swaps the two entries in one atomic step: afterwards `a` names what `b`
  // named and the other way round, so the file replaced is exactly the one
  // now at `a`, whatever another program renamed onto `b` a moment before.
  // Fails with std::errc::not_supported where the system or the file system
  // cannot (then nothing changed).
  virtual std::error_code exchange(const std::filesystem::path& a,
                                   const std::filesystem::path& b) = 0;
  virtual std::error_code remove(const std::filesystem::path& path) = 0;
  // Whether an entry exists, following symbolic links; any failure counts as "no".
  virtual bool exists(const std::filesystem::path& path) = 0;
  // The entry itself; a symbolic link is not followed.
  virtual std::error_code status(const std::filesystem::path& path, FileStatus* out) = 0;
  // What a symbolic link holds, as written (possibly relative to its folder).
  virtual std::error_code read_link(const std::filesystem::path& path,
                                    std::filesystem::path* out) = 0;
  // The name the file system itself gives an existing entry: symbolic links
  // followed, and on Windows short (8.3) names and letter case as stored,
  // for telling whether two paths lead to the same place.
  virtual std::error_code final_path(const std::filesystem::path& path,
                                     std::filesystem::path* out) = 0;
  // Lists a directory; entries that cannot be read are skipped.
  virtual std::error_code list_directory(const std::filesystem::path& dir,
                                         std::vector<DirEntry>* out) = 0;

  // read() bounded by kMaxReadBytes (read_error.h), past which it fails
  // with ReadError::kTooLarge: the engine's own files.
  std::error_code read_file(const std::filesystem::path& path, std::string* out,
                            FileStatus* status = nullptr);
  // read() of a file other programs own and that may be anything: fails
  // with std::errc::file_too_large past `max_bytes` and with
  // std::errc::not_supported for what is not a regular file.
  std::error_code read_small_file(const std::filesystem::path& path, std::size_t max_bytes,
                                  std::string* out);
};

// The process-wide real file system of this platform.
FileSystem& real_file_system();

}  // namespace keyloom
