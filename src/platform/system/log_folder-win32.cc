/*
 * Builds the log path under LOCALAPPDATA, or under AppData\Local in the home directory when that
 * value is unset, empty or not absolute; only then can a home lookup matter.
 */
#include "platform/system/log_folder.h"

namespace keyloom {

Result<std::filesystem::path> log_folder(Environment& env, std::string_view identifier) {
  std::filesystem::path base;
  if (auto local = env.variable("LOCALAPPDATA"); local && !local->empty()) base = *local;
  if (!base.is_absolute()) {
    TRY_ASSIGN(std::filesystem::path home, env.home_directory());
    base = home / L"AppData" / L"Local";
  }
  return base / std::filesystem::path(std::wstring(identifier.begin(), identifier.end())) / L"logs";
}

}  // namespace keyloom
