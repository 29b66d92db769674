// The output helpers every subcommand shares (see cli.h).
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/messages.h"
#include "cli/terminal.h"
#include "cli/terminal_text.h"

namespace keyloom::cli {

void write_out(std::string_view text) {
  if (!write_to_console(Stream::kOut, text)) std::fwrite(text.data(), 1, text.size(), stdout);
}

void write_err(std::string_view text) {
  if (!write_to_console(Stream::kErr, text)) std::fwrite(text.data(), 1, text.size(), stderr);
}

bool flush_out() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

int print_help(const Subcommand& command) {
  write_out(command.help);
  return kExitOk;
}

namespace {

// Usage errors and failure messages hold arguments, paths and texts from
// outside; their own line breaks stay, every other control character is shown.
std::string shown_lines(std::string_view message) {
  std::string shown;
  std::size_t from = 0;
  for (std::size_t end; (end = message.find('\n', from)) != std::string_view::npos; from = end + 1)
    shown += terminal_text(message.substr(from, end - from)) + "\n";
  return shown + terminal_text(message.substr(from));
}

}  // namespace

int usage_error(const Subcommand& command, std::string_view message) {
  write_err(usage_failure(command.name, shown_lines(message)) + "\n\n" + std::string(command.help));
  return kExitUsage;
}

int failure(std::string_view message) {
  write_err(shown_lines(message) + "\n");
  return kExitFailure;
}

void print_json(const nlohmann::ordered_json& value) {
  write_out(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace keyloom::cli
