#include "platform/system/log_folder.h"

namespace keyloom {

Result<std::filesystem::path> log_folder(Environment& env, std::string_view identifier) {
  std::filesystem::path base;
  // A relative value is to be ignored, as the base directory rules say.
  if (auto state = env.variable("XDG_STATE_HOME");
      state && !state->empty() && state->front() == '/') {
    base = *state;
  } else {
    TRY_ASSIGN(std::filesystem::path home, env.home_directory());
    base = home / ".local" / "state";
  }
  return base / std::filesystem::path(std::string(identifier)) / "logs";
}

}  // namespace keyloom
