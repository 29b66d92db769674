// Reading keys typed at a terminal without showing them. The platform's
// version is chosen in CMake (terminal-posix.cc, terminal-win32.cc).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace keyloom::cli {

// Makes the console show the tool's UTF-8 output as such (the Windows
// console otherwise reads it in the legacy code page); nothing elsewhere.
void prepare_console_output();

enum class Stream { kOut, kErr };

// Writes UTF-8 text to standard output or error when that is a Windows
// console, as wide text (a console shows bytes in its code page, and mangles
// UTF-8 at some); false when the stream is no console, or on POSIX: the
// caller then writes the bytes themselves, as pipes and files expect.
bool write_to_console(Stream stream, std::string_view utf8);

// Whether standard input is an interactive terminal.
bool stdin_is_terminal();

// Whether standard error is one (where progress lines are worth showing).
bool stderr_is_terminal();

// What the caller makes of one answer: take it and go to the next prompt,
// show `message` and ask the same prompt again, or stop asking (the read
// then fails with `message`).
struct AnswerVerdict {
  enum class Kind { kTake, kAskAgain, kStop };
  Kind kind = Kind::kTake;
  std::string message;
};
// Called with the prompt's index and the line read for it.
using AnswerCheck = std::function<AnswerVerdict(std::size_t prompt, const std::string& line)>;

// Shows each prompt on standard error in turn and reads one line from the
// terminal for it with echo off; a line feed is printed after each answer,
// since the typed one is not echoed. `check` decides on every answer before
// the next prompt; the terminal stays quiet throughout, so lines typed ahead
// are not lost. The terminal's previous mode comes back on every way out:
// answers complete, end of input, a failure, a stop, and a signal (which is
// then delivered as usual; after a stop and continue the current prompt is
// asked again). A final "\r" of a line is dropped.
// Answers are in prompt order; nullopt when the input ended (Ctrl-D) before
// the last answer.
Result<std::optional<std::vector<std::string>>> read_hidden_lines(
    const std::vector<std::string>& prompts, const AnswerCheck& check);

}  // namespace keyloom::cli
