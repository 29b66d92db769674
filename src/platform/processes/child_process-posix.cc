// posix_spawn into a process group of its own, so that end_tree() reaches
// the helpers the program starts as well (those that do not leave the group
// on purpose). The output is read until the program has ended, not until the
// pipe closes: a helper left running with the pipe open must not hold us.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/processes/child_process.h"
#include "platform/processes/spawn_argv-posix.h"

extern char** environ;

namespace keyloom {
namespace {

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, int fd, std::size_t limit) : pid_(pid), fd_(fd), limit_(limit) {}
  ~PosixChild() override {
    end_tree();
    ::close(fd_);
  }

  Stop read_until(const std::function<bool(std::string_view)>& until,
                  std::chrono::steady_clock::time_point deadline) override {
    for (;;) {
      if (until(output_)) return Stop::kMatched;
      if (output_.size() >= limit_) return Stop::kOutputFull;
      if (reaped_) return Stop::kExited;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return Stop::kTimedOut;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      const int wait_ms = static_cast<int>(std::min<long long>(left.count(), 100));
      if (open_) {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, wait_ms);
        drain();
      } else {
        ::usleep(static_cast<useconds_t>(wait_ms) * 1000);
      }
      if (reap(WNOHANG)) drain();
    }
  }

  const std::string& output() const override { return output_; }
  std::optional<int> exit_status() const override { return status_; }

  void end_tree() override {
    if (ended_) return;
    ended_ = true;
    ::kill(-pid_, SIGKILL);  // the group outlives its leader while a helper is in it
    if (!reaped_) reap(0);
  }

 private:
  // Takes what is there without blocking, up to the limit.
  void drain() {
    char buffer[4096];
    while (open_ && output_.size() < limit_) {
      const std::size_t room = std::min(sizeof buffer, limit_ - output_.size());
      const ssize_t n = ::read(fd_, buffer, room);
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        open_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        return;
      }
    }
  }

  bool reap(int flags) {
    int wait_status = 0;
    pid_t done;
    do {
      done = ::waitpid(pid_, &wait_status, flags);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) return false;
    reaped_ = true;
    if (WIFEXITED(wait_status) && !ended_) status_ = WEXITSTATUS(wait_status);
    return true;
  }

  pid_t pid_;
  int fd_;
  std::size_t limit_;
  std::string output_;
  std::optional<int> status_;
  bool open_ = true;
  bool reaped_ = false;
  bool ended_ = false;
};

// This process's environment with `variables` set on top, as NAME=value texts.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : variables) merged[name] = value;
  std::vector<std::string> out;
  out.reserve(merged.size());
  for (const auto& [name, value] : merged) {
    std::string entry = name;
    entry += '=';
    entry += value;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ChildLaunch& launch) {
  const std::string path = launch.program.string();
  auto failed = [&](int err) { return Err("failed to start " + path + ": " + std::strerror(err)); };
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return failed(errno);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (launch.directory) posix_spawn_file_actions_addchdir_np(&actions, launch.directory->c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  SpawnArgv argv(path, launch.args);
  std::vector<std::string> env_texts = environment_with(launch.variables);
  std::vector<char*> envp;
  envp.reserve(env_texts.size() + 1);
  for (std::string& entry : env_texts) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.get(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return failed(rc);
  }
  return std::unique_ptr<ChildProcess>(
      std::make_unique<PosixChild>(pid, fds[0], launch.output_limit));
}

}  // namespace keyloom
