/*
 * Builds the argument list for installing a package and turns the outcome of the run into a
 * failure text, or into nothing on success. The outcome is judged in a fixed order: a signal, then
 * success, then statuses 126 and 127, then what remains as the package tool's own failure. Status
 * 127 and that last case quote the output, which reason_in shortens to one line.
 */
#include "updater/deb_install.h"

#include <filesystem>

namespace keyloom::updater {
namespace {

constexpr std::size_t kReasonLimit = 1000;

std::string trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The tool's own explanation: its error lines ("E: ..."), else its last line
// (its first with `first_line`: pkexec puts its reason first).
std::string reason_in(std::string_view output, bool first_line = false) {
  std::string errors;
  std::string first;
  std::string last;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string line = trim(output.substr(start, end - start));
    if (!line.empty()) {
      // Tested after trimming, so an indented error line counts too; "E: a" and "E: b" on separate
      // lines become "E: a E: b".
      if (line.rfind("E: ", 0) == 0) errors += (errors.empty() ? "" : " ") + line;
      if (first.empty()) first = line;
      last = line;
    }
    // For a last line without a newline, this puts `start` one past the size, which ends the loop.
    start = end + 1;
  }
  // Error lines win even with `first_line`; blank output gives an empty reason, and the callers
  // then leave out the colon.
  std::string reason = !errors.empty() ? errors : first_line ? first : last;
  if (reason.size() > kReasonLimit) reason = reason.substr(0, kReasonLimit) + "…";
  return reason;
}

std::string tool_name(std::string_view path) {
  return std::filesystem::path(std::string(path)).filename().string();
}

}  // namespace

std::optional<std::vector<std::string>> deb_install_arguments(std::string_view package_tool,
                                                              std::string_view package_path) {
  if (package_path.empty() || package_path.front() != '/') return std::nullopt;
  return std::vector<std::string>{std::string(package_tool), "install", "-y",
                                  std::string(package_path)};
}

std::optional<std::string> deb_install_failure(const ProgramOutcome& outcome,
                                               std::string_view package_tool) {
  const std::string tool = tool_name(package_tool);
  // Must come before the status tests: here `status` holds a signal number, not an exit status.
  if (!outcome.exited) {
    return tool + " was stopped by signal " + std::to_string(outcome.status) +
           "; the update was not installed";
  }
  if (outcome.status == 0) return std::nullopt;
  if (outcome.status == 126) {
    return "the administrator password prompt was dismissed; the update was not installed";
  }
  if (outcome.status == 127) {
    std::string text = "not authorised to install the update";
    if (const std::string reason = reason_in(outcome.output, true); !reason.empty()) {
      text += ": " + reason;
    }
    return text;
  }
  const std::string reason = reason_in(outcome.output);
  std::string text =
      tool + " could not install the update (exit status " + std::to_string(outcome.status) + ")";
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace keyloom::updater
