// The process entry of keyloom-e2e, the test build of the program: the same
// program with WebDriver automation allowed, and what the window tests point
// at their loopback servers read from the environment. The shipped program
// reads none of these.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/program_settings.h"
#include "lib/run.h"

namespace {

std::optional<std::string> test_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// A signing key and endpoints that replace the built-in ones.
void apply_test_overrides(keyloom::lib::SettingsInputs& inputs) {
  if (std::optional<std::string> key = test_value("KEYLOOM_TEST_UPDATE_PUBKEY")) {
    inputs.updater.pubkey = *key;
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

// The window tests time the start-up to the first answer of load_state.
void report_load_state_answered() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "keyloom-e2e: load_state answered %lld.%06ld\n",
               static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  keyloom::lib::RunOptions options;
  options.build_settings = []() {
    keyloom::lib::SettingsInputs inputs = keyloom::lib::builtin_settings_inputs();
    apply_test_overrides(inputs);
    return keyloom::lib::build_program_settings(std::move(inputs));
  };
  options.allow_automation = true;
  options.update_ca_file = test_value("KEYLOOM_TEST_CA_FILE");
  options.privilege_tool = test_value("KEYLOOM_TEST_PRIVILEGE_TOOL");
  options.restart_program = test_value("KEYLOOM_TEST_RESTART_PROGRAM");
  options.relay_origin = test_value("KEYLOOM_TEST_RELAY_ORIGIN");
  options.relay_ca_file = options.update_ca_file;
  options.on_load_state = report_load_state_answered;
  return keyloom::lib::program_main(argc, argv, options);
}
