/*
 * Gives tests the process environment, child processes and loopback sockets through Win32 and
 * Winsock calls. Text is UTF-8 outside and UTF-16 at the calls, and an argument list becomes one
 * quoted command line. Wine is recognised by an export looked up at run time; there, run_program
 * hands a program with an absolute Unix path to a shell through start_detached and polls for its
 * status file, while other programs are waited for by handle. The classes own raw handles, sockets
 * or a server thread from constructor to destructor, and the order of release matters: the server
 * thread is joined before its socket and state go.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
// winsock2.h must come before windows.h.
#include <winsock2.h>
// (kept apart so that include sorting keeps the order)
#include <windows.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/win32/wide_text-win32.h"
#include "test_system.h"

namespace keyloom::test_support {

namespace {

// Goes through a filesystem path, whose native form on Windows is UTF-16; the text itself need not
// be a path.
std::wstring wide(const std::string& utf8) { return utf8_path(utf8).native(); }

std::string narrow(const std::wstring& text) { return path_utf8(std::filesystem::path(text)); }

// CreateProcessW takes one string, not an array, so each argument is quoted on its own to survive
// the child's splitting.
std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& a : argv) win32::append_quoted_argument(&line, wide(a));
  return line;
}

// The handle is inheritable, as a child's standard handle must be; the caller closes it.
HANDLE null_device(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       0, nullptr);
}

}  // namespace

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring n = wide(name);
  DWORD size = ::GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  // Zero alone does not say why. Only ERROR_ENVVAR_NOT_FOUND counts as unset; any other zero
  // answers an empty string.
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  // The first call counts the terminator, this one does not: for "abc" size is 4, then the resize
  // to 3 drops the extra character.
  value.resize(::GetEnvironmentVariableW(n.c_str(), value.data(), size));
  return narrow(value);
}

void set_env(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

// A null value removes the variable.
void unset_env(const std::string& name) { ::SetEnvironmentVariableW(wide(name).c_str(), nullptr); }

namespace {

// Under Wine a Linux program (named by its absolute Unix path) starts, but
// Wine can neither wait for it nor give its exit status: a shell around it
// writes the status to a file, which the test waits for.
int run_host_program(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
  const TempDir status_dir("keyloom-status");
  const auto status = status_dir.path() / "status";
  // "sh" fills $0, so $1 is the folder and $2 the status file; after shift 2, "$@" is the program
  // with its arguments, needing no further shell quoting. The status is written to a .part file
  // and renamed, so the poll below cannot see the file before its number is in it.
  std::vector<std::string> shell = {"/bin/sh",
                                    "-c",
                                    "cd \"$1\" || exit 1; s=$2; shift 2; \"$@\" </dev/null "
                                    ">/dev/null 2>&1; echo $? >\"$s.part\"; "
                                    "mv \"$s.part\" \"$s\"",
                                    "sh",
                                    host_path(dir),
                                    host_path(status)};
  shell.insert(shell.end(), argv.begin(), argv.end());
  if (!start_detached(shell)) return -1;
  // 2400 rounds of 50 ms allow about two minutes. If no status appears by then, the open below
  // fails and the answer is -1.
  for (int i = 0; i < 2400 && !std::filesystem::exists(status); ++i) ::Sleep(50);
  FILE* f = _wfopen(status.c_str(), L"rb");
  if (f == nullptr) return -1;
  int code = -1;
  if (std::fscanf(f, "%d", &code) != 1) code = -1;
  std::fclose(f);
  return code;
}

}  // namespace

int run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
  // rfind from position 0 tests for a leading slash: "/usr/bin/python3" takes the shell route, a
  // bare "python3" goes to CreateProcessW.
  if (wine_version() && !argv.empty() && argv[0].rfind('/', 0) == 0)
    return run_host_program(argv, dir);
  std::wstring line = command_line(argv);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_device(GENERIC_READ);
  si.hStdOutput = null_device(GENERIC_WRITE);
  si.hStdError = null_device(GENERIC_WRITE);
  PROCESS_INFORMATION pi{};
  // With no application name, the program is found from the first word of the line. CreateProcessW
  // may write into that buffer, hence data() of a local string. Handle inheritance must be on for
  // the null devices to reach the child.
  const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, dir.c_str(), &si, &pi);
  ::CloseHandle(si.hStdInput);
  ::CloseHandle(si.hStdOutput);
  ::CloseHandle(si.hStdError);
  if (!started) return -1;
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  // Preset so that a failed query also answers -1.
  DWORD code = static_cast<DWORD>(-1);
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  // Codes above 0x7fffffff come out negative: 0xC0000005 is -1073741819.
  return static_cast<int>(code);
}

// True says only that the process was created. Closing both handles does not end it, but leaves no
// way to wait for it here.
bool start_detached(const std::vector<std::string>& argv) {
  std::wstring line = command_line(argv);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
    return false;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
}

// The test's side of the child: its process, the write end of its input and the read end of its
// output.
struct ChildProcess::Handles {
  HANDLE process = nullptr;
  HANDLE in = nullptr;
  HANDLE out = nullptr;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : h_(new Handles) {
  // Both ends of each pipe start out inheritable, so the test's ends are taken back below. A child
  // holding the write end of its own input would never see that input end.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr;
  HANDLE child_out = nullptr;
  if (!::CreatePipe(&child_in, &h_->in, &inherit, 0) ||
      !::CreatePipe(&h_->out, &child_out, &inherit, 0)) {
    delete h_;
    throw std::runtime_error("CreatePipe failed");
  }
  // Only the child's ends are inherited.
  ::SetHandleInformation(h_->in, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(h_->out, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = command_line(argv);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = child_in;
  si.hStdOutput = child_out;
  // Errors go where the test's own go, apart from the lines read_line returns.
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // The child's pipe ends are closed here right after the start; a write end left open would keep
  // read_line waiting after the child has gone.
  const BOOL started =
      ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  ::CloseHandle(child_in);
  ::CloseHandle(child_out);
  if (!started) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(h_->in);
    ::CloseHandle(h_->out);
    delete h_;
    throw std::runtime_error("cannot start " + argv.at(0) + " (error " + std::to_string(error) +
                             ")");
  }
  ::CloseHandle(pi.hThread);
  h_->process = pi.hProcess;
}

// Both pipes close before the wait, so a child blocked on a full output pipe is released too. It
// then has five seconds. TerminateProcess does not wait for the end, hence the second wait.
ChildProcess::~ChildProcess() {
  ::CloseHandle(h_->in);
  ::CloseHandle(h_->out);
  // Closing its input asks it to end; a program that does not is ended.
  if (::WaitForSingleObject(h_->process, 5000) != WAIT_OBJECT_0) {
    ::TerminateProcess(h_->process, 1);
    ::WaitForSingleObject(h_->process, INFINITE);
  }
  ::CloseHandle(h_->process);
  delete h_;
}

// Reads single bytes so that nothing past the line end is taken and no buffer must be kept between
// calls. A closed pipe ends the loop as well, so an empty line and the end of output both give "".
std::string ChildProcess::read_line() {
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (::ReadFile(h_->out, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> wine_version() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return std::nullopt;
  using Version = const char*(CDECL*)();
  auto version = reinterpret_cast<Version>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")));
  if (version == nullptr) return std::nullopt;
  return std::string(version());
}

// Wine's own kernel32 exports its path conversions; Windows has none.
std::string host_path(const std::filesystem::path& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return path_utf8(path);
  // Made absolute first, since the program given the name may run in another folder.
  char* unix_name = to_unix(std::filesystem::absolute(path).c_str());
  if (unix_name == nullptr) return path_utf8(path);
  // Copied before the buffer, which Wine allocates on the process heap, is freed.
  std::string out(unix_name);
  ::HeapFree(::GetProcessHeap(), 0, unix_name);
  return out;
}

std::filesystem::path from_host_path(const std::string& path) {
  using ToDos = wchar_t*(CDECL*)(const char*);
  // The reverse of host_path, with the same fallback: without the export, or when it gives null,
  // the text is taken as a UTF-8 path.
  auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (to_dos == nullptr) return utf8_path(path);
  wchar_t* dos_name = to_dos(path.c_str());
  if (dos_name == nullptr) return utf8_path(path);
  std::filesystem::path out(dos_name);
  ::HeapFree(::GetProcessHeap(), 0, dos_name);
  return out;
}

ClosedPort::ClosedPort() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then tells which. Keeping the socket bound holds
  // the port, and without listen a connection is refused.
  addr.sin_port = 0;
  int len = sizeof addr;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    throw std::runtime_error("cannot reserve a loopback port");
  }
  socket_ = static_cast<long long>(s);
  port_ = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
  if (socket_ >= 0) ::closesocket(static_cast<SOCKET>(socket_));
  ::WSACleanup();
}

// Shared by the test's thread and the server thread. The response, listener and port are set
// before the thread starts and only read while it runs; the two values that change meanwhile are
// atomic.
struct FixedResponseServer::State {
  std::string response;
  SOCKET listener = INVALID_SOCKET;
  int port = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread thread;

  void serve() {
    while (!stop) {
      // Rebuilt each round because select overwrites the set. The 50 ms timeout lets an idle loop
      // notice stop.
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(listener, &ready);
      timeval wait{0, 50 * 1000};
      if (::select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
      SOCKET client = ::accept(listener, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      // Counted on accept, so a client that sends nothing counts too.
      ++connections;
      std::string request;
      char buffer[4096];
      // Searches all that has arrived, as the blank line ending the headers may be split between
      // two reads. A request body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      ::send(client, response.data(), static_cast<int>(response.size()), 0);
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
    }
  }
};

FixedResponseServer::FixedResponseServer(std::string response) : state_(new State) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    delete state_;
    throw std::runtime_error("WSAStartup failed");
  }
  state_->response = std::move(response);
  state_->listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (state_->listener == INVALID_SOCKET ||
      ::bind(state_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::listen(state_->listener, 8) != 0) {
    if (state_->listener != INVALID_SOCKET) ::closesocket(state_->listener);
    ::WSACleanup();
    delete state_;
    throw std::runtime_error("cannot listen on a loopback port");
  }
  state_->port = ntohs(addr.sin_port);
  // Started last, when the listener and port are ready. The captured pointer stays valid because
  // the destructor joins before deleting.
  state_->thread = std::thread([s = state_] { s->serve(); });
}

FixedResponseServer::~FixedResponseServer() {
  state_->stop = true;
  state_->thread.join();
  ::closesocket(state_->listener);
  ::WSACleanup();
  delete state_;
}

int FixedResponseServer::port() const { return state_->port; }
int FixedResponseServer::connections() const { return state_->connections; }

}  // namespace keyloom::test_support
