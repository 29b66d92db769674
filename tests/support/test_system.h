// What the tests need from the operating system beyond the product's own
// platform layer: a temporary folder removed at the end, the process
// environment, and child processes. One header for Linux and Windows; the
// calls behind it are in test_support-posix.cc and test_support-win32.cc.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keyloom::test_support {

// A whole file's bytes ("" when it cannot be read), and a file written whole
// (throws when it cannot be).
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "keyloom-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A path from UTF-8 text, on every platform (std::filesystem::path of a
// std::string is the ANSI code page on Windows).
std::filesystem::path utf8_path(std::string_view text);
// A path as UTF-8 text.
std::string path_utf8(const std::filesystem::path& path);

// The process environment, in UTF-8; the change is seen by the product's
// own environment reading too.
std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// Sets or removes environment variables (HOME, XDG_CONFIG_HOME, ...) for the
// life of the object and puts back what each was when it goes, also when a
// failed assertion ends the test early.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ScopedEnv& set(const std::string& name, const std::string& value);
  ScopedEnv& unset(const std::string& name);

 private:
  void save(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs argv[0] (looked up in PATH) with argv in dir, standard input and output
// on the null device; answers the exit status, -1 when it could not run. Under
// Wine an absolute Unix path names a program of the build machine.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir);

// Starts a program and lets it run on its own, standard input and output on
// the null device; false when it could not start.
bool start_detached(const std::vector<std::string>& argv);

// A program running beside the test, its standard input a pipe held open
// (closing it tells the program to end) and its standard output a pipe the
// test reads lines from. Ended, if still running, when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);  // throws when it cannot start
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The next line of its output without the line end; "" at the end of output.
  std::string read_line();

 private:
  struct Handles;
  Handles* h_;
};

// Wine's version when the tests run as Windows programs under Wine.
std::optional<std::string> wine_version();

// Programs of the build machine (python3, minisign) started by a Windows test
// under Wine get and give Unix paths: these convert (no change elsewhere).
// Wine passes such a program no pipes, cannot wait for it and does not report
// its exit status: run_program and start_detached work around that.
std::string host_path(const std::filesystem::path& path);
std::filesystem::path from_host_path(const std::string& path);

// A loopback TCP port that is bound but not listening: connecting is refused.
class ClosedPort {
 public:
  ClosedPort();  // throws when no port can be had
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  long long socket_ = -1;
  int port_ = 0;
};

// A plain-HTTP loopback server that answers every connection with one fixed
// response (status line, headers and body), until destroyed.
class FixedResponseServer {
 public:
  explicit FixedResponseServer(std::string response);  // throws when it cannot listen
  ~FixedResponseServer();
  FixedResponseServer(const FixedResponseServer&) = delete;
  FixedResponseServer& operator=(const FixedResponseServer&) = delete;
  int port() const;
  int connections() const;

 private:
  struct State;
  State* state_;
};

}  // namespace keyloom::test_support
