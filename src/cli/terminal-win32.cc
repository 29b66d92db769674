#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/messages.h"
#include "cli/terminal.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom::cli {

namespace {

HANDLE g_input = INVALID_HANDLE_VALUE;
DWORD g_saved_mode = 0;

// Ctrl-C and Ctrl-Break run on their own thread: put the console back the
// way it was and let the default handler end the process.
BOOL WINAPI restore_on_break(DWORD) {
  ::SetConsoleMode(g_input, g_saved_mode);
  return FALSE;
}

void write_prompt(const std::string& utf8) {
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring wide = win32::to_wide(utf8);
  DWORD written = 0;
  if (!::WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
    std::fputs(utf8.c_str(), stderr);
  }
}

std::string last_error_text() { return win32::error_text(::GetLastError()); }

}  // namespace

// The output code page belongs to the console, not to this process: the
// shell that started the tool gets its own back when the tool ends.
void prepare_console_output() {
  static const UINT previous = ::GetConsoleOutputCP();
  if (previous == 0 || previous == CP_UTF8) return;
  if (::SetConsoleOutputCP(CP_UTF8)) std::atexit([] { ::SetConsoleOutputCP(previous); });
}

bool write_to_console(Stream stream, std::string_view utf8) {
  static const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  static const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  static DWORD mode = 0;
  static const bool out_console = ::GetConsoleMode(out, &mode) != 0;
  static const bool err_console = ::GetConsoleMode(err, &mode) != 0;
  const bool to_err = stream == Stream::kErr;
  if (!(to_err ? err_console : out_console)) return false;
  // Bytes written through the C library before stay in order.
  std::fflush(to_err ? stderr : stdout);
  const std::wstring wide = win32::to_wide(utf8);
  const wchar_t* p = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
    if (!::WriteConsoleW(to_err ? err : out, p, chunk, &written, nullptr) || written == 0) break;
    p += written;
    left -= written;
  }
  return true;
}

// _isatty is also true for NUL and other character devices; only a real
// console has a console mode.
bool stdin_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool stderr_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

Result<std::optional<std::vector<std::string>>> read_hidden_lines(
    const std::vector<std::string>& prompts, const AnswerCheck& check) {
  g_input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!::GetConsoleMode(g_input, &g_saved_mode))
    return Err(terminal_settings_failed(last_error_text()));
  ::SetConsoleCtrlHandler(restore_on_break, TRUE);
  ::SetConsoleMode(g_input,
                   (g_saved_mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));

  std::vector<std::string> answers;
  bool ended = false;
  std::string failure;
  std::optional<std::string> stopped;
  while (answers.size() < prompts.size()) {
    write_prompt(prompts[answers.size()]);
    std::wstring line;
    for (;;) {
      wchar_t c = 0;
      DWORD got = 0;
      if (!::ReadConsoleW(g_input, &c, 1, &got, nullptr)) {
        failure = last_error_text();
        break;
      }
      if (got == 0 || c == 0x1a) {  // end of input (Ctrl-Z)
        ended = line.empty();
        break;
      }
      if (c == L'\n') break;
      line.push_back(c);
    }
    write_prompt("\n");
    if (!failure.empty() || ended) break;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    std::string answer = win32::to_utf8(line);
    AnswerVerdict verdict = check(answers.size(), answer);
    if (verdict.kind == AnswerVerdict::Kind::kTake) {
      answers.push_back(std::move(answer));
    } else if (verdict.kind == AnswerVerdict::Kind::kAskAgain) {
      write_prompt(verdict.message + "\n");
    } else {
      stopped = std::move(verdict.message);
      break;
    }
  }

  ::SetConsoleMode(g_input, g_saved_mode);
  ::SetConsoleCtrlHandler(restore_on_break, FALSE);
  if (!failure.empty()) return Err(terminal_input_failed(failure));
  if (stopped) return Err(*stopped);
  if (ended) return std::optional<std::vector<std::string>>();
  return std::optional<std::vector<std::string>>(std::move(answers));
}

}  // namespace keyloom::cli
