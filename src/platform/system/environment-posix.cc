// The real process environment on POSIX systems.
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/system/environment.h"

namespace keyloom {
namespace {

class PosixEnvironment final : public Environment {
 public:
  Result<std::filesystem::path> home_directory() override {
    // A relative HOME would put the configuration under the working directory;
    // it counts as unset, like an empty one.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
      return std::filesystem::path(home);
    }
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    struct passwd pw {};
    struct passwd* found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
    }
    if (rc == 0 && found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
      return std::filesystem::path(found->pw_dir);
    }
    return Err(no_home_text(::getuid(), rc != 0 ? std::strerror(rc) : ""));
  }

  std::optional<NativeString> variable(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return NativeString(value);
  }

  std::optional<std::filesystem::path> working_directory() override {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    return cwd;
  }

  std::uint32_t process_id() override { return static_cast<std::uint32_t>(::getpid()); }

  std::optional<std::uint32_t> effective_user() override {
    return static_cast<std::uint32_t>(::geteuid());
  }

  bool process_running(std::uint32_t pid) override {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
    // Signal 0 only asks; EPERM means it runs under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  }

  // clock_gettime itself, not std::chrono::system_clock::now(), whose
  // nanosecond count overflows after 2262.
  WallTime now() override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return wall_time(ts.tv_sec, ts.tv_nsec);
  }
};

}  // namespace

Environment& real_environment() {
  static PosixEnvironment env;
  return env;
}

}  // namespace keyloom
