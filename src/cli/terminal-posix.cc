#include <errno.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "cli/messages.h"
#include "cli/terminal.h"

namespace keyloom::cli {

namespace {

// Every asynchronous signal whose default action ends or stops the process,
// which would otherwise leave the terminal's echo off. The faults of the
// program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left alone: a handler
// that returns would only meet them again.
std::vector<int> prompt_signals() {
  std::vector<int> signals = {SIGALRM,   SIGHUP,  SIGINT,  SIGPIPE, SIGQUIT, SIGTERM,
                              SIGTSTP,   SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2, SIGPROF,
                              SIGVTALRM, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) signals.push_back(signo);
  return signals;
}

// Shared by the handler and the reading loop; volatile sig_atomic_t is what a signal handler may
// portably write.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void remember_signal(int signo) { g_signal = signo; }

// write may accept only part of the text: after 4 of 10 bytes the loop goes on with the other 6.
// Errors other than an interruption end it silently.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

enum class LineEnd { kLine, kEndOfInput, kSignal, kFailed };

// Reads up to the next line feed byte by byte, so nothing after it is taken
// from the terminal.
LineEnd read_line(std::string* line, int* error) {
  line->clear();
  for (;;) {
    // Catches a signal that came before read was entered, for instance while the prompt was being
    // written; such a signal would not interrupt the read.
    if (g_signal != 0) return LineEnd::kSignal;
    char c = 0;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      if (c == '\n') break;
      line->push_back(c);
      continue;
    }
    // Text before the end of input still counts as a line; the end is reported by the next call,
    // which finds nothing.
    if (n == 0) return line->empty() ? LineEnd::kEndOfInput : LineEnd::kLine;
    if (errno == EINTR) {
      if (g_signal != 0) return LineEnd::kSignal;
      continue;
    }
    *error = errno;
    return LineEnd::kFailed;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return LineEnd::kLine;
}

std::string os_text(int error) { return ::strerror(error); }

}  // namespace

void prepare_console_output() {}

// There is no separate console path here; false makes write_out and write_err use stdio.
bool write_to_console(Stream, std::string_view) { return false; }

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

Result<std::optional<std::vector<std::string>>> read_hidden_lines(
    const std::vector<std::string>& prompts, const AnswerCheck& check) {
  std::vector<std::string> answers;
  std::optional<std::string> stopped;
  answers.reserve(prompts.size());

  while (answers.size() < prompts.size()) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
      return Err(terminal_settings_failed(os_text(errno)));
    }

    // Handlers without SA_RESTART: a signal interrupts read(), the terminal
    // is restored, and only then is the signal delivered with its old action.
    // A signal the process ignores stays ignored.
    const std::vector<int> signals = prompt_signals();
    std::vector<struct sigaction> previous(signals.size());
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = remember_signal;
    g_signal = 0;
    for (std::size_t i = 0; i < signals.size(); ++i) {
      ::sigaction(signals[i], &sa, &previous[i]);
      if (previous[i].sa_handler == SIG_IGN) ::sigaction(signals[i], &previous[i], nullptr);
    }

    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    int error = 0;
    LineEnd end = LineEnd::kLine;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
      error = errno;
      end = LineEnd::kFailed;
    }

    std::string line;
    while (end == LineEnd::kLine && answers.size() < prompts.size()) {
      write_all(STDERR_FILENO, prompts[answers.size()]);
      end = read_line(&line, &error);
      if (end == LineEnd::kLine || end == LineEnd::kEndOfInput) write_all(STDERR_FILENO, "\n");
      if (end != LineEnd::kLine) break;
      AnswerVerdict verdict = check(answers.size(), line);
      if (verdict.kind == AnswerVerdict::Kind::kTake) {
        answers.push_back(std::move(line));
      } else if (verdict.kind == AnswerVerdict::Kind::kAskAgain) {
        write_all(STDERR_FILENO, verdict.message + "\n");
      } else {
        stopped = std::move(verdict.message);
        break;
      }
    }

    while (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0 && errno == EINTR) {
    }
    for (std::size_t i = 0; i < signals.size(); ++i) ::sigaction(signals[i], &previous[i], nullptr);

    if (const int signo = g_signal; signo != 0) {
      if (end == LineEnd::kSignal) write_all(STDERR_FILENO, "\n");
      ::kill(::getpid(), signo);
      // Still running: the signal was a stop (now continued), or it is
      // ignored or handled elsewhere. After a stop the interrupted prompt is
      // asked again.
      if (signo != SIGTSTP && signo != SIGTTIN && signo != SIGTTOU) {
        return Err(terminal_interrupted());
      }
      if (end == LineEnd::kSignal) continue;
    }
    if (stopped) return Err(*stopped);
    if (end == LineEnd::kEndOfInput) return std::optional<std::vector<std::string>>();
    if (end == LineEnd::kFailed) return Err(terminal_input_failed(os_text(error)));
  }
  return std::optional<std::vector<std::string>>(std::move(answers));
}

}  // namespace keyloom::cli
