/*
 * POSIX side of the test helpers: environment variables, child processes and loopback sockets.
 * Programs are either run to their end, started detached, or held as a ChildProcess whose input
 * and output are pipes. The response server answers on its own thread, which shares a State with
 * the object that the test holds and must be joined before that State goes.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "test_system.h"

extern char** environ;

namespace keyloom::test_support {

// A variable set to an empty string gives an empty string, not nullopt.
std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_env(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

// Returns the program's exit status, or -1 if it could not be spawned or waited for, or was ended
// by a signal. Its input and output all go to /dev/null.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
  // posix_spawn has no portable "change directory" action: env -C does it.
  std::vector<std::string> full = {"env", "-C", dir.string()};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // The pointers lead into the strings of full, so full must not change until the spawn is done.
  // The null pointer added next ends the list.
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, "env", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True means that the first fork worked; whether the program itself could be started is not
// reported.
bool start_detached(const std::vector<std::string>& argv) {
  // A double fork: the program is nobody's child to wait for.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (fork() == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      execvp(args[0], args.data());
    }
    // Reached by the middle process at once, and by the inner one only if execvp fails. _exit
    // skips the exit handlers and stdio buffers copied from the test.
    _exit(0);
  }
  // Collects the middle process, which would otherwise stay as a zombie.
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

struct ChildProcess::Handles {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : h_(new Handles) {
  int in_pipe[2];
  int out_pipe[2];
  // O_CLOEXEC closes the original pipe ends when a program is executed. The copies that dup2 makes
  // on 0 and 1 lack the flag and stay open in the child.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    delete h_;
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  h_->pid = fork();
  if (h_->pid < 0) {
    delete h_;
    throw std::runtime_error("fork failed");
  }
  if (h_->pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent drops the child's ends: while it held the writing end of the output pipe, read_line
  // would never see the end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  h_->in = in_pipe[1];
  h_->out = out_pipe[0];
}

// Closes the pipes, asks the child to end with SIGTERM, then waits without a time limit until it
// has.
ChildProcess::~ChildProcess() {
  if (h_->in >= 0) close(h_->in);
  if (h_->out >= 0) close(h_->out);
  if (h_->pid > 0) {
    kill(h_->pid, SIGTERM);
    int status = 0;
    waitpid(h_->pid, &status, 0);
  }
  delete h_;
}

// Reads one byte at a time so that nothing after the newline is taken from the pipe. At the end of
// the output it returns what it has, so an empty string may be an empty line or the end.
std::string ChildProcess::read_line() {
  std::string line;
  char c = 0;
  while (read(h_->out, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::optional<std::string> wine_version() { return std::nullopt; }

std::string host_path(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path from_host_path(const std::string& path) { return path; }

// Binds a port chosen by the system but never listens, so connections to it are refused while the
// open socket keeps the port taken.
ClosedPort::ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot reserve a loopback port");
  }
  socket_ = fd;
  port_ = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
  if (socket_ >= 0) close(static_cast<int>(socket_));
}

struct FixedResponseServer::State {
  std::string response;
  int fd = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread thread;

  void serve() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      // The 50 ms limit lets the loop look at stop again when no client comes.
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections;
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the request headers; the request's content does not
      // affect the answer.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // With MSG_NOSIGNAL a client that has already gone causes an error return, not a SIGPIPE
      // that would end the test program.
      send(client, response.data(), response.size(), MSG_NOSIGNAL);
      close(client);
    }
  }
};

FixedResponseServer::FixedResponseServer(std::string response) : state_(new State) {
  state_->response = std::move(response);
  state_->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (state_->fd < 0 || bind(state_->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(state_->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      listen(state_->fd, 8) != 0) {
    if (state_->fd >= 0) close(state_->fd);
    delete state_;
    throw std::runtime_error("cannot listen on a loopback port");
  }
  state_->port = ntohs(addr.sin_port);
  // Started last, because serve reads the socket and the response without a lock.
  state_->thread = std::thread([s = state_] { s->serve(); });
}

// The thread must have ended before the socket is closed and the State it uses is deleted.
FixedResponseServer::~FixedResponseServer() {
  state_->stop = true;
  state_->thread.join();
  close(state_->fd);
  delete state_;
}

int FixedResponseServer::port() const { return state_->port; }
int FixedResponseServer::connections() const { return state_->connections; }

}  // namespace keyloom::test_support
