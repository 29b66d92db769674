// The real file system on POSIX systems, on plain system calls so that every
// failure keeps its errno and the caller can put the OS text in its message.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/file_reader.h"
#include "platform/files/file_status-posix.h"
#include "platform/files/file_system.h"
#include "platform/files/read_error.h"

namespace keyloom {
namespace {

// Has to run straight after the failed call, since a later library call may overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

WallTime to_time_point(const struct timespec& ts) { return wall_time(ts.tv_sec, ts.tv_nsec); }

// Owns one descriptor, with -1 meaning closed. The destructor closes what is still open but drops
// the error, so a caller that needs to know calls close() itself.
class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  std::error_code write(std::string_view bytes) override {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // One write may take only part of the data: if 4 of 10 bytes go out, p moves on by 4 and the
    // next turn offers the remaining 6.
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        // Interrupted before anything was written, so the same bytes are offered again.
        if (errno == EINTR) continue;
        return last_error();
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return {};
  }

  std::error_code sync() override {
    // An interrupted fsync has promised nothing about the data, so it is repeated until it
    // succeeds or fails for another reason.
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return last_error();
    }
    return {};
  }

  std::error_code close() override {
    if (fd_ < 0) return {};
    int fd = fd_;
    // Cleared before the close, so that neither a second close() nor the destructor can hit a
    // descriptor number the process has since reused.
    fd_ = -1;
    // POSIX leaves the descriptor closed even when close() reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) return last_error();
    return {};
  }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::error_code read(const std::filesystem::path& path, std::size_t max_bytes, std::string* out,
                       FileStatus* status) override {
    // *out and *status are assigned only on success; after an error both keep their earlier
    // values.
    return read_whole_file(path, max_bytes, out, status);
  }

  std::error_code create_directories(const std::filesystem::path& dir) override {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return ec;
  }

  std::error_code create_exclusive(const std::filesystem::path& path,
                                   std::unique_ptr<WritableFile>* out) override {
    // Owner-only from the first byte: the file holds API keys.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    // O_EXCL does not follow a symbolic link in the last component, so even a dangling one fails
    // here with EEXIST. *out is untouched on failure.
    if (fd < 0) return last_error();
    *out = std::make_unique<PosixWritableFile>(fd);
    return {};
  }

  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    // Both names must be on the same file system; otherwise this fails with EXDEV and nothing is
    // copied.
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code rename_no_replace(const std::filesystem::path& from,
                                    const std::filesystem::path& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only answers that can mean "flag not supported" go on to the link. EEXIST returns here,
    // which is what is_already_exists() recognises.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
    // A file system without the flag: a new hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return last_error();
    (void)::unlink(from.c_str());  // a second name left behind only costs the caller's clean-up
    return {};
  }

  std::error_code remove(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat st {};
    // stat follows links, so a dangling link gives false although create_exclusive() and
    // rename_no_replace() treat its name as taken.
    return ::stat(path.c_str(), &st) == 0;
  }

  std::error_code list_directory(const std::filesystem::path& dir,
                                 std::vector<DirEntry>* out) override {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return last_error();
    std::vector<DirEntry> entries;
    for (;;) {
      errno = 0;
      struct dirent* e = ::readdir(d);
      if (e == nullptr) break;  // end, or an unreadable rest: keep what was read
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      // Relative to the open directory: the kernel looks up one name, not
      // the whole path again for every entry.
      struct stat st {};
      // An entry deleted since readdir returned it fails here and is left out, without failing the
      // whole listing. Not following links gives a symbolic link its own time.
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entries.push_back(DirEntry{dir / e->d_name, to_time_point(st.st_mtim)});
    }
    ::closedir(d);
    *out = std::move(entries);
    return {};
  }

  std::error_code exchange(const std::filesystem::path& a,
                           const std::filesystem::path& b) override {
    // Both names must exist. They swap in one step, so no other process sees either name missing.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
    // Kernels before 3.15 and file systems without it (some network and
    // FUSE ones) answer these.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
      return std::make_error_code(std::errc::not_supported);
    return last_error();
  }

  std::error_code status(const std::filesystem::path& path, FileStatus* out) override {
    struct stat st {};
    // lstat describes the link itself, which is how kSymlink can be reported; exists() looks at
    // the target instead.
    if (::lstat(path.c_str(), &st) != 0) return last_error();
    *out = posix_file_status(st);
    return {};
  }

  std::error_code read_link(const std::filesystem::path& path,
                            std::filesystem::path* out) override {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0) return last_error();
    // readlink adds no terminator and cuts a long target without an error, so a completely filled
    // buffer counts as cut. With a PATH_MAX of 4096, 4095 bytes are accepted and 4096 refused.
    if (static_cast<std::size_t>(n) >= sizeof target) return {ENAMETOOLONG, std::system_category()};
    *out = std::filesystem::path(std::string(target, static_cast<std::size_t>(n)));
    return {};
  }

  std::error_code final_path(const std::filesystem::path& path,
                             std::filesystem::path* out) override {
    // With a null buffer realpath allocates the result by malloc, so it must be released with
    // free. Every component has to exist, or the call fails.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return last_error();
    std::error_code ec;
    // Building the path can run out of memory; catching that here lets control reach the free
    // below.
    try {
      *out = std::filesystem::path(resolved);
    } catch (const std::bad_alloc&) {
      ec = std::make_error_code(std::errc::not_enough_memory);
    }
    std::free(resolved);
    return ec;
  }
};

}  // namespace

// Comparing with std::errc goes through the category's mapping, so a raw ENOENT from last_error()
// matches as well as a generic error. ENOTDIR, a file standing where a directory is needed, does
// not match.
bool is_not_found(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

bool is_name_too_long(const std::error_code& ec) { return ec == std::errc::filename_too_long; }

bool is_already_exists(const std::error_code& ec) { return ec == std::errc::file_exists; }

// An exhausted quota counts as a full disk too. EDQUOT has no std::errc name, so its raw value is
// compared, and only within the system category, where the number is an errno.
bool is_disk_full(const std::error_code& ec) {
  return ec == std::errc::no_space_on_device ||
         (ec.category() == std::system_category() && ec.value() == EDQUOT);
}

bool is_read_only(const std::error_code& ec) { return ec == std::errc::read_only_file_system; }

std::string error_text(const std::error_code& ec) { return ec.message(); }

// Built on the first call, which C++ makes thread-safe. The object has no data members, so callers
// share no state through it.
FileSystem& real_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace keyloom
