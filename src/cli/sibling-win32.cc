/*
 * Finds the wanted program in this executable's own folder, starts it as a child process and waits
 * for it, passing its exit code on as the answer. sibling_program supplies the path; run_sibling
 * quotes it and the arguments into one command line, because Windows hands a new process a single
 * string.
 */
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/messages.h"
#include "cli/sibling.h"
#include "cli/sibling_path.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom::cli {

const SiblingLayout kSiblingLayout = SiblingLayout::kBesideOnly;

namespace {}  // namespace

Result<std::filesystem::path> sibling_program(std::string_view program) {
  // A result equal to the buffer's size means the path was cut, so only a smaller one is accepted.
  // Starting from 260 characters, a path of 300 fails the first round and fits once the buffer has
  // doubled to 520.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return Err(own_location_unknown(""));
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::vector<std::filesystem::path> candidates =
      sibling_candidates(std::filesystem::path(self.substr(0, self.find_last_of(L"\\/"))),
                         std::string(program) + ".exe");
  for (const auto& candidate : candidates) {
    if (::GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
  }
  return candidates.back();
}

int run_sibling(std::string_view program, const std::vector<std::string>& args) {
  Result<std::filesystem::path> found = sibling_program(program);
  if (!found) {
    write_err(found.error() + "\n");
    return kExitFailure;
  }
  const std::wstring path = found->wstring();
  std::wstring line;
  win32::append_quoted_argument(&line, path);
  // The arguments are UTF-8 (read from the wide command line); the sibling
  // reads its own wide command line again.
  for (const auto& arg : args) win32::append_quoted_argument(&line, win32::to_wide(arg));

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  (void)flush_out();
  // CreateProcessW may write into the command line, hence the mutable line.data(). TRUE lets the
  // child inherit the handles it needs to share redirected input and output.
  if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
    write_err(sibling_start_failed(program, win32::error_text(::GetLastError())));
    return kExitFailure;
  }
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  // This value remains the answer if the exit code cannot be read.
  DWORD code = kExitFailure;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace keyloom::cli
