// Where each system keeps the settings an administrator gives every user.
#include "platform/system/machine_settings_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace keyloom {
namespace {

// Only variables matter here.
class Variables : public Environment {
 public:
  std::map<std::string, std::filesystem::path> values;
  // A lookup that turned to the home folder would get this error, not a path.
  Result<std::filesystem::path> home_directory() override { return Err("no home here"); }
  std::optional<NativeString> variable(std::string_view name) override {
    // The map is keyed by std::string, so the view is copied for the search.
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    // native() is wide text on Windows and narrow elsewhere. An empty path comes back as an empty
    // value, which differs from the nullopt of a missing name.
    return it->second.native();
  }
  std::optional<std::filesystem::path> working_directory() override { return std::nullopt; }
  std::uint32_t process_id() override { return 1; }
  bool process_running(std::uint32_t) override { return false; }
  WallTime now() override { return {}; }
  std::optional<std::uint32_t> effective_user() override { return std::nullopt; }
};

TEST(MachineSettingsDir, TheSystemsFolder) {
  Variables env;
#ifdef _WIN32
  // Nothing is set yet, so the fixed default answers.
  EXPECT_EQ(machine_settings_dir(env), std::filesystem::path(L"C:\\ProgramData"));
  env.values["ProgramData"] = L"D:\\Data";
  EXPECT_EQ(machine_settings_dir(env), std::filesystem::path(L"D:\\Data"));
  // Set but empty counts as not set: the answer is the default again, not an empty path.
  env.values["ProgramData"] = L"";
  EXPECT_EQ(machine_settings_dir(env), std::filesystem::path(L"C:\\ProgramData"));
#else
  env.values["ProgramData"] = "/srv";  // no meaning off Windows
  EXPECT_EQ(machine_settings_dir(env), std::filesystem::path("/etc"));
#endif
}

}  // namespace
}  // namespace keyloom
