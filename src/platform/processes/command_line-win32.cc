#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/processes/command_line.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Only when memory runs out; the code-page arguments are better than none.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace keyloom
