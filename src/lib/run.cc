/*
 * Takes the process from its arguments to its exit status. program_main either prints the answer
 * to a flag or names the thread and calls run, which registers facilities and commands on the
 * builder, has the settings built on a separate thread and passes them to builder.run. Failures
 * are written to standard error and become a nonzero status.
 */
#include "lib/run.h"

#include <cstdio>
#include <memory>

#include "config/build_settings.h"
#include "lib/command_handler.h"
#include "lib/command_line.h"
#include "lib/key_check_facility.h"
#include "lib/messages.h"
#include "lib/program_settings.h"
#include "platform/processes/thread.h"
#include "shell/opener.h"
#include "shell/process.h"
#include "shell/shell.h"
#include "shell/updater_facility.h"

namespace keyloom::lib {
namespace {

// Delays gathering the built-in inputs until the builder is called, so that work happens on the
// settings thread too.
SettingsBuilder builtin_builder() {
  return []() { return build_program_settings(builtin_settings_inputs()); };
}

}  // namespace

int run(const RunOptions& options) {
  shell::ShellBuilder builder;
  shell::UpdaterFacilityOptions updater_options;
  updater_options.ca_file = options.update_ca_file;
  updater_options.privilege_tool = options.privilege_tool;
  updater_options.restart_program = options.restart_program;
  builder.options(shell::ShellOptions{options.allow_automation});
  builder.facility(std::make_unique<shell::ProcessFacility>())
      .facility(std::make_unique<shell::UpdaterFacility>(updater_options))
      .facility(std::make_unique<shell::OpenerFacility>());
  KeyCheckOptions key_check;
  // Only the origin and the CA file are set; the time limit keeps its default of 20000 ms.
  key_check.origin = options.relay_origin.value_or(std::string(build::kRelayOrigin));
  key_check.ca_file = options.relay_ca_file;
  builder.facility(std::make_unique<KeyCheckFacility>(std::move(key_check)));
  builder.commands(make_command_handler(system_engine(), options.on_load_state));

  // Settled before builder.run, so bad settings end the program with 101 without starting the
  // shell.
  Result<shell::ShellSettings> settings =
      build_on_settings_thread(options.build_settings ? options.build_settings : builtin_builder());
  if (!settings) {
    std::fprintf(stderr, "error while building application settings during creation: %s\n",
                 settings.error().c_str());
    return 101;
  }

  std::optional<shell::RunError> failed = builder.run(std::move(*settings));
  // A value here is an error; an empty optional is the normal end.
  if (!failed) return 0;
  // No display is one way of the window not being created: the same lead-in.
  std::fprintf(stderr, "error while running the application: %s\n", failed->message.c_str());
  // Said once more in the user's language, with what to do instead.
  if (failed->no_display) {
    std::fputs(no_display().c_str(), stderr);
  }
  return 1;
}

int program_main(int argc, char** argv, const RunOptions& options) {
  // Leaves out the program name: argc 2 gives one argument. With argc 0 both ends are argv and the
  // list is empty, where a fixed offset of 1 would start past the end.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<CommandLineAnswer> answer = answer_command_line(args)) {
    std::fwrite(answer->text.data(), 1, answer->text.size(), stdout);
    // Output may sit in the buffer until now, so a failed write can first show here; it turns the
    // status into 1.
    if (std::fflush(stdout) != 0) return 1;
    return answer->status;
  }
  name_current_thread("main");
  return run(options);
}

}  // namespace keyloom::lib
