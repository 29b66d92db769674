#include "cli/cli.h"

#include <array>
#include <new>
#include <string>

#include "cli/exit_codes.h"
#include "cli/key_check_command.h"
#include "cli/messages.h"
#include "cli/terminal.h"
#include "cli/update_group.h"
#include "config/build_settings.h"

namespace keyloom::cli {

namespace {

// The subcommands, in the order the help lists them.
constexpr std::array kSubcommands = {
    Subcommand{"status", run_status, kStatusSummary, kStatusHelp},
    Subcommand{"apply", run_apply, kApplySummary, kApplyHelp},
    Subcommand{"doctor", run_doctor, kDoctorSummary, kDoctorHelp},
    Subcommand{"backups", run_backups, kBackupsSummary, kBackupsHelp},
    Subcommand{"restore", run_restore, kRestoreSummary, kRestoreHelp},
    Subcommand{"check", run_check, kCheckSummary, kCheckHelp},
    Subcommand{"update", run_update, kUpdateSummary, kUpdateHelp},
};

// Builds the general help as head, one row per subcommand, then tail.
std::string tool_help() {
  std::string out(kToolHelp);
  for (const auto& command : kSubcommands) {
    out += "  ";
    out += command.name;
    // Pads the name to a column of ten: "apply" gets 5 spaces, "restore" 3. A name longer than ten
    // characters would make the unsigned subtraction wrap to a huge count, so new names must stay
    // within ten.
    out += std::string(10 - command.name.size(), ' ');
    out += command.summary;
    out += "\n";
  }
  out += kToolHelpTail;
  return out;
}

// The unknown word, named so the user sees the typo; but not when it could be
// a key typed in the wrong place, or holds what a terminal would act on.
std::string shown_word(std::string_view word) {
  // An empty result means the caller's message simply ends without naming the word.
  if (word.empty() || word.size() > 32 ||
      word.substr(0, build::kKeyPrefix.size()) == build::kKeyPrefix) {
    return {};
  }
  for (char c : word) {
    // Rejects spaces, control characters and everything outside ASCII. Bytes of a multi-byte UTF-8
    // character fail one of the two tests whether char is signed (negative) or unsigned (above
    // 0x7E).
    if (c < 0x21 || c > 0x7E) return {};
  }
  // The leading space belongs to the result, so the message has no trailing space when the word is
  // withheld.
  return " " + std::string(word);
}

}  // namespace

int run(const std::vector<std::string>& args) {
  prepare_console_output();
  if (args.empty()) {
    write_err(missing_subcommand() + "\n\n" + tool_help());
    return kExitUsage;
  }
  const std::string& name = args.front();
  if (name == "--help" || name == "-h" || name == "help") {
    write_out(tool_help());
    return kExitOk;
  }
  if (name == "--version") {
    write_out("keyloom-cli " + std::string(build::kVersion) + "\n");
    return kExitOk;
  }
  for (const auto& command : kSubcommands) {
    if (command.name != name) continue;
    int status;
    try {
      status = command.run(command, std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::bad_alloc&) {
      // A huge or odd file from outside may ask for more memory than there
      // is; the command ends with a reason instead of an abort.
      return failure(command_out_of_memory());
    }
    if (!flush_out() && status == kExitOk) {
      write_err(stdout_write_failed() + "\n");
      return kExitFailure;
    }
    return status;
  }
  write_err(unknown_subcommand(shown_word(name)) + "\n\n" + tool_help());
  return kExitUsage;
}

}  // namespace keyloom::cli
