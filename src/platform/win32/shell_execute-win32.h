// Starting things through the Windows shell (ShellExecuteW): the installer,
// an address in the default browser, a folder in Explorer. Windows only.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace keyloom::win32 {

// ShellExecuteW's "open" verb on `file` with `parameters`, shown normally,
// COM set up on the calling thread for the shell extensions it may reach.
// `what` names the file in the message when no program is associated with it.
Status shell_open(const std::wstring& file, const std::wstring& parameters, std::string_view what);

// COM for the shell's own calls on this thread: set up when the thread has
// none, undone when the scope ends.
class ComForShell {
 public:
  ComForShell();
  ~ComForShell();
  ComForShell(const ComForShell&) = delete;
  ComForShell& operator=(const ComForShell&) = delete;

 private:
  bool initialised_;
};

}  // namespace keyloom::win32
