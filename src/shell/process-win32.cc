// The process facility's Windows calls. Windows has no exec: a restart
// starts a new process of the same program with the same arguments, and
// this one ends once that has started.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/processes/own_program.h"
#include "platform/processes/process_exit.h"
#include "platform/win32/wide_text-win32.h"
#include "shell/process.h"

namespace keyloom::shell {

Status exec_self() {
  const std::wstring program = own_executable().native();
  if (program.empty()) return Err("cannot start the program again: its own path is unknown");
  std::wstring line;
  win32::append_quoted_argument(&line, program);
  const std::vector<std::string> args = own_command_line();
  for (std::size_t i = 1; i < args.size(); ++i) {
    win32::append_quoted_argument(&line, win32::to_wide(args[i]));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return Err("cannot start the program again: " + win32::error_text(GetLastError()));
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  exit_at_once(0);
}

// A Windows process does not collect its children; nothing is left over.
void reap_children_from_before_start() {}

}  // namespace keyloom::shell
