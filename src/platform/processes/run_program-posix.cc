// posix_spawn with one pipe for standard output and error. The output is read
// until the program has ended: a helper it leaves running in the background
// with the pipe still open must not keep the caller waiting.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/processes/run_program.h"
#include "platform/processes/spawn_argv-posix.h"

extern char** environ;

namespace keyloom {
namespace {

Error start_error(const std::filesystem::path& program, int err) {
  return Err("failed to start " + program.string() + ": " + std::strerror(err));
}

// Appends first and trims from the front afterwards, so the newest bytes survive. With a limit of
// 10, 8 bytes held and 5 added make 13, and the oldest 3 are erased.
void keep_tail(std::string& out, const char* data, std::size_t n, std::size_t limit) {
  out.append(data, n);
  if (out.size() > limit) out.erase(0, out.size() - limit);
}

// Reads what is there without blocking; false once the pipe is closed.
bool drain(int fd, std::string& out, std::size_t limit) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      keep_tail(out, buffer, static_cast<std::size_t>(n), limit);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is empty but some writer still has it open. End of file (n == 0) or
    // another error gives false, and the caller stops polling.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

Result<ProgramOutcome> run_and_wait(const std::filesystem::path& program,
                                    const std::vector<std::string>& args,
                                    std::size_t output_limit) {
  int fds[2];
  // Close-on-exec covers both ends; the child keeps only the copies dup2 makes at 1 and 2, which
  // do not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return start_error(program, errno);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

  std::string path = program.string();
  SpawnArgv argv(path, args);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.get(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's own write end is closed by now; left open, it would keep the read end from ever
  // reporting end of file. posix_spawn returns its error number, so rc is used and not errno.
  if (rc != 0) {
    ::close(fds[0]);
    return start_error(program, rc);
  }

  ProgramOutcome outcome;
  bool open = true;
  int wait_status = 0;
  for (;;) {
    if (open) {
      // The 200 ms timeout lets a silent program's exit be noticed by the waitpid below.
      pollfd p{fds[0], POLLIN, 0};
      ::poll(&p, 1, 200);
      open = drain(fds[0], outcome.output, output_limit);
    } else {
      ::usleep(50 * 1000);
    }
    pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      ::close(fds[0]);
      return Err("failed to wait for " + path + ": " + std::strerror(errno));
    }
  }
  // Output written between the last drain and the exit is still in the pipe; this read collects it
  // without waiting for a helper that holds the pipe open.
  if (open) drain(fds[0], outcome.output, output_limit);
  ::close(fds[0]);
  outcome.exited = WIFEXITED(wait_status);
  outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  return outcome;
}

}  // namespace keyloom
