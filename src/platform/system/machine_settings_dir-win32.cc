// Windows: the machine's ProgramData folder (the ProgramData variable, else
// C:\ProgramData, as programs that read it find it).
#include "platform/system/machine_settings_dir.h"

namespace keyloom {

std::filesystem::path machine_settings_dir(Environment& env) {
  std::optional<Environment::NativeString> data = env.variable("ProgramData");
  return data && !data->empty() ? std::filesystem::path(*data)
                                : std::filesystem::path(L"C:\\ProgramData");
}

}  // namespace keyloom
