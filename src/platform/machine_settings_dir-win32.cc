// Windows: "opencode" in the machine's ProgramData folder, as OpenCode finds
// it (the ProgramData variable, else C:\ProgramData).
#include "platform/opencode_managed_dir.h"

namespace keyloom {

std::filesystem::path opencode_managed_dir(Environment& env) {
  std::optional<Environment::NativeString> data = env.variable("ProgramData");
  std::filesystem::path root = data && !data->empty() ? std::filesystem::path(*data)
                                                      : std::filesystem::path(L"C:\\ProgramData");
  return root / L"opencode";
}

}  // namespace keyloom
