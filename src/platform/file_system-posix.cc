// The real file system on POSIX systems, on plain system calls so that every
// failure keeps its errno and the caller can put the OS text in its message.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

namespace keyloom {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

std::chrono::system_clock::time_point to_time_point(const struct timespec& ts) {
  using namespace std::chrono;
  auto since_epoch = seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
  return system_clock::time_point(duration_cast<system_clock::duration>(since_epoch));
}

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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return last_error();
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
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
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    *out = std::move(bytes);
    return {};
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
    if (fd < 0) return last_error();
    *out = std::make_unique<PosixWritableFile>(fd);
    return {};
  }

  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code remove(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat st {};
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
      std::filesystem::path path = dir / e->d_name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) continue;
      entries.push_back(DirEntry{std::move(path), to_time_point(st.st_mtim)});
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
};

}  // namespace

bool is_not_found(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

FileSystem& real_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace keyloom
