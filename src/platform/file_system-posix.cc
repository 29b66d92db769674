// The real file system on POSIX systems, on plain system calls so that every
// failure keeps its errno and the caller can put the OS text in its message.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

#include "platform/file_system.h"
#include "platform/read_error.h"

namespace keyloom {
namespace {

// Call this straight after the failing call, before another one can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

std::chrono::system_clock::time_point to_time_point(const struct timespec& ts) {
  using namespace std::chrono;
  auto since_epoch = seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
  return system_clock::time_point(duration_cast<system_clock::duration>(since_epoch));
}

std::error_code kind_error(mode_t mode) {
  if (S_ISDIR(mode)) return {EISDIR, std::system_category()};
  if (S_ISFIFO(mode)) return ReadError::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return ReadError::kDevice;
  if (S_ISSOCK(mode)) return ReadError::kSocket;
  return ReadError::kNotRegular;
}

// Reads an open descriptor whole, straight into the final string: the size
// from fstat, then one read loop. A file that grows meanwhile, or reports no
// size at all (some kernel files), goes on through a small probe buffer.
std::error_code read_regular(int fd, std::string* out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) return kind_error(st.st_mode);
  // Back to blocking reads. O_NONBLOCK is the only status flag set at open.
  if (::fcntl(fd, F_SETFL, 0) != 0) return last_error();
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
    return ReadError::kTooLarge;
  }
  try {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
      char probe[4096];
      const bool direct = got < bytes.size();
      const ssize_t n = direct ? ::read(fd, bytes.data() + got, bytes.size() - got)
                               : ::read(fd, probe, sizeof probe);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      if (n == 0) break;
      if (got + static_cast<std::size_t>(n) > kMaxReadBytes) return ReadError::kTooLarge;
      if (!direct) bytes.append(probe, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);  // the file shrank while being read
    *out = std::move(bytes);
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  } catch (const std::length_error&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
  return {};
}

// Owns the descriptor. The destructor closes what close() has not, but drops the error, so a
// caller that needs the result must call close() itself.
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
    // The system may take fewer bytes than offered: if it takes 4 of 10, the next round starts at
    // the fifth byte with 6 left. An empty view writes nothing and succeeds.
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return {};
  }

  std::error_code sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return last_error();
    }
    return {};
  }

  std::error_code close() override {
    if (fd_ < 0) return {};
    int fd = fd_;
    // Cleared before the system call, so neither a second close() nor the destructor can close a
    // number the system has since given to another file.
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
  std::error_code read_file(const std::filesystem::path& path, std::string* out) override {
    // Opening a FIFO without O_NONBLOCK waits for a writer, possibly forever;
    // nothing is read before the file is known to be a regular one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return last_error();
    std::error_code ec = read_regular(fd, out);
    ::close(fd);
    return ec;
  }

  std::error_code create_directories(const std::filesystem::path& dir) override {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return ec;
  }

  // O_EXCL fails with EEXIST on any entry of that name, even a dangling symbolic link, so nothing
  // is created through a link.
  std::error_code create_exclusive(const std::filesystem::path& path,
                                   std::unique_ptr<WritableFile>* out) override {
    // Owner-only from the first byte: the file holds API keys.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return last_error();
    *out = std::make_unique<PosixWritableFile>(fd);
    return {};
  }

  // Replaces an existing target in one step: others see the old file or the new one, never a
  // missing name. Both paths must be on the same file system, or it fails with EXDEV.
  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code rename_no_replace(const std::filesystem::path& from,
                                    const std::filesystem::path& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only the answers for an unsupported flag lead to the fallback; a taken name gives EEXIST and
    // is returned here. In the fallback both names exist for a moment between link and unlink.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
    // A file system without the flag: a new hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return last_error();
    (void)::unlink(from.c_str());  // a second name left behind only costs the caller's clean-up
    return {};
  }

  // Removes a symbolic link itself, not its target; a directory is refused.
  std::error_code remove(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat st {};
    // stat follows links, so a dangling link counts as absent, and so does a path that cannot be
    // examined, for example for lack of permission.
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
      // An entry deleted since readdir returned it is skipped rather than failing the listing. A
      // link is listed with its own time, not its target's.
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entries.push_back(DirEntry{dir / e->d_name, to_time_point(st.st_mtim)});
    }
    ::closedir(d);
    *out = std::move(entries);
    return {};
  }

  std::error_code read_small_file(const std::filesystem::path& path, std::size_t max_bytes,
                                  std::string* out) override {
    // Non-blocking, so that opening a pipe without a writer does not wait.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return last_error();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      std::error_code ec = last_error();
      ::close(fd);
      return ec;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return std::make_error_code(std::errc::not_supported);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        std::error_code ec = last_error();
        ::close(fd);
        return ec;
      }
      if (n == 0) break;
      if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
        ::close(fd);
        return std::make_error_code(std::errc::file_too_large);
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    *out = std::move(bytes);
    return {};
  }

  std::error_code final_path(const std::filesystem::path& path,
                             std::filesystem::path* out) override {
    // With a null buffer realpath allocates the result, which must go back through free. It
    // resolves every link and fails if a component does not exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return last_error();
    std::error_code ec;
    // Caught here so that running out of memory becomes an error code and the free below still
    // runs.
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

// Comparing with a std::errc condition lets the system category map its errno: ENOENT matches,
// ENOTDIR does not.
bool is_not_found(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

bool is_already_exists(const std::error_code& ec) { return ec == std::errc::file_exists; }

std::string error_text(const std::error_code& ec) { return ec.message(); }

FileSystem& real_file_system() {
  // Built on the first call and shared by all callers, who must not delete it.
  static PosixFileSystem fs;
  return fs;
}

}  // namespace keyloom
