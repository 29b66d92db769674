// backups and restore: the backup family beside the configuration file.

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/records.h"
#include "cli/summary.h"
#include "cli/terminal_text.h"
#include "opencode/restore_backup.h"

namespace keyloom::cli {

int run_backups(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json"});
  // The value is an exit status, which may be 0 after help, so the optional itself is tested and
  // not the number in it.
  if (auto done = check_args(self, parsed, 0)) return *done;

  auto backups = opencode::list_backups(opencode::system_context());
  if (!backups.ok()) return failure(backups.error());
  if (parsed.has("--json")) {
    // Starting from an explicit array makes an empty family print as [] and not as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& b : *backups) list.push_back(backup_json(b));
    print_json(list);
  } else if (backups->empty()) {
    write_out(no_backups_yet() + "\n");
  } else {
    for (const auto& b : *backups) {
      write_out(format_utc(b.mtime) + "  " + terminal_text(b.name) +
                (b.kept ? kept_copy_mark() : "") + "\n");
    }
  }
  return 0;
}

// Restores the one named backup, then reports it as a JSON record or as lines of text. The
// engine's failure ends the command before either form is printed.
int run_restore(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json"});
  if (auto done = check_args(self, parsed, 1)) return *done;
  // `check_args` only sets an upper bound of one, so a missing name has to be caught here, before
  // `front()` would read an empty vector.
  if (parsed.positional.empty()) return usage_error(self, missing_backup_name());

  auto result = opencode::restore_backup(opencode::system_context(), parsed.positional.front());
  if (!result.ok()) return failure(result.error());
  if (parsed.has("--json")) {
    // An absent backup or kept copy is written as null, so the record has the same keys whatever
    // the outcome.
    print_json(
        {{"path", result->path},
         {"restored", result->restored},
         {"backup", result->backup ? nlohmann::ordered_json(*result->backup) : nullptr},
         {"unchanged", result->unchanged},
         {"keptCopy", result->kept_copy ? nlohmann::ordered_json(*result->kept_copy) : nullptr},
         {"notices", result->notices}});
    return 0;
  }
  if (result->unchanged) {
    write_out(restore_unchanged(terminal_text(result->restored)) + "\n");
  } else {
    write_out(restored_from(terminal_text(result->restored)) + "\n");
    if (result->backup) write_out(backed_up_before_restore(terminal_text(*result->backup)) + "\n");
    if (result->kept_copy) {
      write_out(kept_before_restore(terminal_text(*result->kept_copy)) + "\n");
    }
  }
  // Notices and the file's path are printed for an unchanged file too, not just after a restore.
  for (const auto& notice : result->notices) write_out(terminal_text(notice) + "\n");
  write_out(file_line(terminal_text(result->path)) + "\n");
  return 0;
}

}  // namespace keyloom::cli
