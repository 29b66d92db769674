// CreateProcessW, suspended, into a job object that ends every process in it
// when it is closed or terminated: the helpers a program starts are in its
// job too, so end_tree() reaches them. The output pipe is polled (anonymous
// pipes have no overlapped reads), and read until the program has ended.
#include <windows.h>

#include <algorithm>
#include <map>

#include "platform/processes/child_process.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {
namespace {

class Win32Child final : public ChildProcess {
 public:
  Win32Child(HANDLE job, HANDLE process, HANDLE pipe, std::size_t limit)
      : job_(job), process_(process), pipe_(pipe), limit_(limit) {}
  ~Win32Child() override {
    end_tree();
    ::CloseHandle(pipe_);
    ::CloseHandle(process_);
    ::CloseHandle(job_);
  }

  Stop read_until(const std::function<bool(std::string_view)>& until,
                  std::chrono::steady_clock::time_point deadline) override {
    for (;;) {
      drain();
      if (until(output_)) return Stop::kMatched;
      if (output_.size() >= limit_) return Stop::kOutputFull;
      if (exited()) {
        drain();
        return until(output_) ? Stop::kMatched : Stop::kExited;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return Stop::kTimedOut;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      ::WaitForSingleObject(process_, static_cast<DWORD>(std::min<long long>(left.count(), 20)));
    }
  }

  const std::string& output() const override { return output_; }
  std::optional<int> exit_status() const override { return status_; }

  void end_tree() override {
    if (ended_) return;
    exited();
    ended_ = true;
    ::TerminateJobObject(job_, 1);
    ::WaitForSingleObject(process_, 5000);
  }

 private:
  void drain() {
    char buffer[4096];
    while (output_.size() < limit_) {
      DWORD available = 0;
      if (!::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr) || available == 0)
        return;
      const DWORD want = static_cast<DWORD>(
          std::min<std::size_t>({sizeof buffer, available, limit_ - output_.size()}));
      DWORD got = 0;
      if (!::ReadFile(pipe_, buffer, want, &got, nullptr) || got == 0) return;
      output_.append(buffer, got);
    }
  }

  bool exited() {
    if (ended_) return true;
    if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (!status_ && ::GetExitCodeProcess(process_, &code)) status_ = static_cast<int>(code);
    return true;
  }

  HANDLE job_;
  HANDLE process_;
  HANDLE pipe_;
  std::size_t limit_;
  std::string output_;
  std::optional<int> status_;
  bool ended_ = false;
};

// The environment block CreateProcessW takes: this process's variables with
// `variables` set on top, names compared without letter case as Windows does.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& variables) {
  struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
      return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    }
  };
  std::map<std::wstring, std::wstring, NoCase> merged;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
      const std::wstring entry(e);
      const std::size_t eq = entry.find(L'=', 1);  // "=C:" entries start with '='
      if (eq != std::wstring::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : variables) merged[win32::to_wide(name)] = win32::to_wide(value);
  std::wstring out;
  for (const auto& [name, value] : merged) {
    out += name + L"=" + value;
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ChildLaunch& launch) {
  const std::wstring program = launch.program.wstring();
  auto failed = [&](DWORD code) {
    return Err("failed to start " + win32::to_utf8(program) + ": " + win32::error_text(code));
  };
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return failed(::GetLastError());
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job != nullptr)
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  std::wstring line;
  win32::append_quoted_argument(&line, program);
  for (const auto& arg : launch.args) win32::append_quoted_argument(&line, win32::to_wide(arg));
  std::wstring env = environment_block(launch.variables);
  const std::wstring dir = launch.directory ? launch.directory->wstring() : std::wstring();

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  const BOOL made =
      job != nullptr &&
      ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                       dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  const DWORD error = made ? 0 : ::GetLastError();
  ::CloseHandle(write_end);
  if (null_in != INVALID_HANDLE_VALUE) ::CloseHandle(null_in);
  if (!made) {
    ::CloseHandle(read_end);
    if (job != nullptr) ::CloseHandle(job);
    return failed(error);
  }
  if (!::AssignProcessToJobObject(job, pi.hProcess)) {
    const DWORD assign_error = ::GetLastError();
    ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(read_end);
    ::CloseHandle(job);
    return failed(assign_error);
  }
  ::ResumeThread(pi.hThread);
  ::CloseHandle(pi.hThread);
  return std::unique_ptr<ChildProcess>(
      std::make_unique<Win32Child>(job, pi.hProcess, read_end, launch.output_limit));
}

}  // namespace keyloom
