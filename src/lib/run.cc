#include "lib/run.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "lib/command_handler.h"
#include "lib/program_settings.h"
#include "shell/opener.h"
#include "shell/process.h"
#include "shell/shell.h"
#include "shell/updater_facility.h"

namespace keyloom::lib {
namespace {

#ifdef KEYLOOM_E2E
// The test build alone reads these: a CA for the loopback update server,
// endpoints and a signing key that replace the built-in ones, and stand-ins
// for the privilege prompt and the program started after an installation.
std::optional<std::string> test_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void apply_test_overrides(SettingsInputs& inputs) {
  if (const char* key = std::getenv("KEYLOOM_TEST_UPDATE_PUBKEY"); key != nullptr && *key != '\0') {
    inputs.updater.pubkey = key;
  }
  const char* value = std::getenv("KEYLOOM_TEST_UPDATE_ENDPOINTS");
  if (value == nullptr) return;
  std::vector<std::string> endpoints;
  std::stringstream list(value);
  std::string item;
  while (std::getline(list, item, ',')) {
    if (!item.empty()) endpoints.push_back(item);
  }
  inputs.updater.endpoints = endpoints;
}

void report_load_state_answered() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "keyloom-e2e: load_state answered %lld.%06ld\n",
               static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
}
#endif

SettingsBuilder builtin_builder() {
  return []() {
    SettingsInputs inputs = builtin_settings_inputs();
#ifdef KEYLOOM_E2E
    apply_test_overrides(inputs);
#endif
    return build_program_settings(std::move(inputs));
  };
}

}  // namespace

int run() { return run_with(builtin_builder()); }

int run_with(const SettingsBuilder& build_settings) {
  shell::ShellBuilder builder;
  shell::UpdaterFacilityOptions updater_options;
  std::function<void()> on_load_state;
#ifdef KEYLOOM_E2E
  updater_options.ca_file = test_value("KEYLOOM_TEST_CA_FILE");
  updater_options.privilege_tool = test_value("KEYLOOM_TEST_PRIVILEGE_TOOL");
  updater_options.restart_program = test_value("KEYLOOM_TEST_RESTART_PROGRAM");
  on_load_state = report_load_state_answered;
  builder.options(shell::ShellOptions{true});
#endif
  builder.facility(std::make_unique<shell::ProcessFacility>())
      .facility(std::make_unique<shell::UpdaterFacility>(updater_options))
      .facility(std::make_unique<shell::OpenerFacility>());
  builder.commands(make_command_handler(system_engine(), on_load_state));

  Result<shell::ShellSettings> settings = build_on_settings_thread(build_settings);
  if (!settings) {
    std::fprintf(stderr, "error while building application settings during creation: %s\n",
                 settings.error().c_str());
    return 101;
  }

  std::optional<shell::RunError> failed = builder.run(std::move(*settings));
  if (!failed) return 0;
  // No display is one way of the window not being created: the same lead-in.
  std::fprintf(stderr, "error while running the application: %s\n", failed->message.c_str());
  // Said once more in the user's language, with what to do instead.
  if (failed->no_display) {
    std::fprintf(stderr,
                 "Keyloom 需要图形界面：没有设置 DISPLAY 或 WAYLAND_DISPLAY，或打不开显示器。"
                 "在 SSH 或纯终端里请用 keyloom-cli（keyloom-cli --help）。\n");
  }
  return 1;
}

}  // namespace keyloom::lib
