/*
 * Turns the installer settings and the program's own arguments into command-line pieces for the
 * two Windows installer kinds. install_into in install.cc takes msi_command with msi_arguments, or
 * nsis_arguments alone, and start then glues the list together with join_command_line. Joining
 * adds no quotes, so each piece must leave here fully quoted, and the two kinds follow different
 * quoting rules. Nothing here keeps state.
 */
#include "updater/install_command.h"

#include "base/text.h"

namespace keyloom::updater {

// Backslashes are copied as they come and counted, because they matter only in front of a quote:
// a\"b comes out as a\\\"b. An empty argument becomes a pair of quotes, or it would vanish from
// the joined line.
std::string quote_windows_argument(std::string_view arg) {
  bool quote = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // Backslashes before a quote are doubled and the quote escaped, so the
      // run-time reads them back as written.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(backslashes, '\\');  // or the closing quote would be escaped
    out += '"';
  }
  return out;
}

// For the argument a" /S b the quoted form is "a\" /S b". This walk ends the parameter at the
// escaped quote and then meets /S standing alone, so the answer is true.
bool nsis_reads_a_switch(std::string_view text) {
  // The same walk as the installer's start-up code: blanks, then one
  // parameter that runs to the next blank, or from a quote to the next quote.
  const auto end_of_arg = [&](std::size_t at) { return at >= text.size() || text[at] == ' '; };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    char seek = ' ';
    if (i < text.size() && text[i] == '"') {
      ++i;
      seek = '"';
    }
    if (i < text.size() && text[i] == '/') {
      ++i;
      if (i < text.size() && text[i] == 'S' && end_of_arg(i + 1)) return true;
      if (text.compare(i, 4, "NCRC") == 0 && end_of_arg(i + 4)) return true;
      // i is already past the slash, so i - 2 is the character before it. A quoted "/D= has a
      // quote there instead of a blank and does not match.
      if (i >= 2 && text.compare(i - 2, 4, " /D=") == 0) return true;
    }
    i = text.find(seek, i);
    if (i == std::string_view::npos) break;
    ++i;
  }
  return false;
}

// With kPassive, restart and the single argument a b, the list is /P /UPDATE /R /ARGS "a b".
// Without restart the program arguments are neither checked nor passed.
Result<std::vector<std::string>> nsis_arguments(InstallMode mode, bool restart,
                                                const std::vector<std::string>& program_args,
                                                const std::vector<std::string>& installer_args) {
  std::vector<std::string> args;
  if (mode == InstallMode::kQuiet) args.emplace_back("/S");
  if (mode == InstallMode::kPassive) args.emplace_back("/P");
  args.emplace_back("/UPDATE");
  if (restart) {
    if (mode != InstallMode::kBasicUi) args.emplace_back("/R");
    args.emplace_back("/ARGS");
    for (const auto& a : program_args) {
      std::string quoted = quote_windows_argument(a);
      // Preceded by a blank, as on the command line.
      if (nsis_reads_a_switch(" " + quoted)) {
        return Err(
            "a program argument cannot be passed through the installer unchanged "
            "(the installer would read part of it as its own switch): " +
            a);
      }
      args.push_back(std::move(quoted));
    }
  }
  args.insert(args.end(), installer_args.begin(), installer_args.end());
  return args;
}

std::string msi_command(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  return *system_root + "\\System32\\msiexec.exe";
}

// Inside the quoted property value a doubled quote stands for one quote, so a b becomes ""a b""
// and an empty argument becomes two such pairs. For an option only the part after the first "=" is
// wrapped: --file=a b gives --file=""a b"".
std::string msi_launch_argument(std::string_view arg) {
  if (arg.empty()) return "\"\"\"\"";
  if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
  std::string escaped;
  for (char c : arg) {
    if (c == '"') {
      escaped += "\"\"\"\"";
    } else {
      escaped += c;
    }
  }
  std::size_t eq = escaped.find('=');
  if (escaped.front() == '-' && eq != std::string::npos) {
    return escaped.substr(0, eq) + "=\"\"" + escaped.substr(eq + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> msi_arguments(InstallMode mode, bool restart,
                                       std::string_view package_path,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args) {
  std::vector<std::string> args = {"/i", "\"" + std::string(package_path) + "\""};
  switch (mode) {
    case InstallMode::kBasicUi:
      args.emplace_back("/qb+");
      break;
    case InstallMode::kQuiet:
      args.emplace_back("/quiet");
      break;
    case InstallMode::kPassive:
      args.emplace_back("/passive");
      break;
  }
  args.emplace_back("/promptrestart");
  args.insert(args.end(), installer_args.begin(), installer_args.end());
  if (restart) {
    args.emplace_back("AUTOLAUNCHAPP=True");
    // The arguments --open and a b give LAUNCHAPPARGS="--open ""a b""", one property holding the
    // whole list.
    args.push_back("LAUNCHAPPARGS=\"" + join(program_args, " ", msi_launch_argument) + "\"");
  }
  return args;
}

std::string join_command_line(const std::vector<std::string>& args) { return join(args, " "); }

}  // namespace keyloom::updater
