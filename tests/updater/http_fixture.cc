/*
 * Runs a Python HTTPS server as a child process for tests, and reserves a loopback port on which
 * nothing listens. Test and server share a directory: routes are written into it as a JSON file,
 * and received requests are read back from a log there. The constructor waits for the child's
 * first output line, a JSON object from which ports and the CA path are later looked up. The child
 * is tied to a pipe on its standard input and is reaped in the destructor.
 */
#include "http_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef KEYLOOM_PYTHON3
#define KEYLOOM_PYTHON3 "python3"
#endif

namespace keyloom::updater::testing {

TestServer::TestServer() {
  // A proxy set in the developer's environment must not carry loopback traffic.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);

  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec stops the child from keeping its own copy of the write end of its standard
  // input, which would hide the end of file from it. The dup2 copies on 0 and 1 do not inherit the
  // flag and so survive the exec.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const std::string python = KEYLOOM_PYTHON3;
  const std::string script = KEYLOOM_HTTPS_SERVER;
  const std::string dir = dir_.path().string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    execlp(python.c_str(), python.c_str(), script.c_str(), dir.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; the parent then reads no line and throws.
    _exit(127);
  }
  close(in_pipe[0]);
  // While the parent held this write end, the read loop below would never see end of file from a
  // child that died.
  close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];  // held open; the server ends when it closes

  std::string line;
  char c = 0;
  while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line += c;
  close(out_pipe[0]);
  if (line.empty()) throw std::runtime_error("the test HTTPS server did not start");
  ready_ = nlohmann::json::parse(line);
}

TestServer::~TestServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    // The signal ends a child that does not react to the closed pipe, and waitpid reaps it before
    // the members, the shared directory among them, are destroyed.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

int TestServer::port(const std::string& listener) const { return ready_.at(listener).get<int>(); }

// Only the listener named "plain" gets http. The path is appended as is, so it must bring its
// leading slash.
std::string TestServer::url(const std::string& path, const std::string& listener) const {
  return std::string(listener == "plain" ? "http" : "https") + "://127.0.0.1:" +
         std::to_string(port(listener)) + path;
}

std::string TestServer::ca_file() const { return ready_.at("ca").get<std::string>(); }

void TestServer::set_routes(const nlohmann::json& routes) {
  // Written beside the target and renamed over it, so a reader finds either the old routes or the
  // new ones, never half a file.
  const auto tmp = dir_.path() / "routes.json.tmp";
  write_file(tmp, routes.dump());
  std::filesystem::rename(tmp, dir_.path() / "routes.json");
}

// Reads the whole log again on each call. A log that does not exist yet gives an empty list; a
// line that is not complete JSON makes parse throw.
std::vector<nlohmann::json> TestServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_.path() / "requests.log");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

std::vector<nlohmann::json> TestServer::requests_for(const std::string& path) const {
  std::vector<nlohmann::json> out;
  for (auto& r : requests()) {
    if (r["path"] == path) out.push_back(r);
  }
  return out;
}

// Names are compared without regard to case and the first match wins. A missing header and an
// empty one both give "".
std::string header_of(const nlohmann::json& request, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (const auto& pair : request.at("headers")) {
    if (lower(pair[0].get<std::string>()) == lower(name)) return pair[1].get<std::string>();
  }
  return "";
}

// Port 0 lets the system choose a free port, which getsockname then reads back. The socket is
// bound but never listens, so connections are refused, and holding it open keeps the port from
// being given to another program.
ClosedPort::ClosedPort() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot reserve a loopback port");
  }
  port_ = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) close(fd_);
}

std::string ClosedPort::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace keyloom::updater::testing
