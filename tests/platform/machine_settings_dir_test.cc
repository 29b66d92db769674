// Where OpenCode's administrator folder is on each system, as OpenCode finds it.
#include "platform/opencode_managed_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace keyloom {
namespace {

// Only variables matter here.
class Variables : public Environment {
 public:
  std::map<std::string, std::filesystem::path> values;
  Result<std::filesystem::path> home_directory() override { return Err("no home here"); }
  std::optional<NativeString> variable(std::string_view name) override {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second.native();
  }
  std::optional<std::filesystem::path> working_directory() override { return std::nullopt; }
  std::uint32_t process_id() override { return 1; }
  bool process_running(std::uint32_t) override { return false; }
  WallTime now() override { return {}; }
};

TEST(OpenCodeManagedDir, TheSystemsFolder) {
  Variables env;
#ifdef _WIN32
  EXPECT_EQ(opencode_managed_dir(env), std::filesystem::path(L"C:\\ProgramData\\opencode"));
  env.values["ProgramData"] = L"D:\\Data";
  EXPECT_EQ(opencode_managed_dir(env), std::filesystem::path(L"D:\\Data\\opencode"));
  env.values["ProgramData"] = L"";
  EXPECT_EQ(opencode_managed_dir(env), std::filesystem::path(L"C:\\ProgramData\\opencode"));
#else
  env.values["ProgramData"] = "/srv";  // no meaning off Windows
  EXPECT_EQ(opencode_managed_dir(env), std::filesystem::path("/etc/opencode"));
#endif
}

}  // namespace
}  // namespace keyloom
