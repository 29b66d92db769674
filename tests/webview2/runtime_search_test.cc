// Finding the runtime: the order of the places searched, against inputs
// chosen per case; the registry read against Wine's real registry.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "webview2/runtime_search-win32.h"

// A case names only the parts of its world that differ from the usual.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace keyloom::webview2 {
namespace {

// The base for a relative runtime folder, and the place where the loader library is looked for.
constexpr const wchar_t* kProgram = L"C:\\Users\\u\\AppData\\Local\\Programs\\Keyloom";
constexpr const wchar_t* kMachineRuntime =
    L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
constexpr const wchar_t* kUserRuntime =
    L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.1.2";

// The cases fill this aggregate by position, so a field added or moved in the middle shifts the
// values after it. Fields left off the end keep their defaults: a case that stops at files has
// both versions present. An explicit {} in the place of a version gives nullopt instead, an
// installation without a version.
struct World {
  std::map<std::wstring, std::wstring> variables;
  std::optional<std::wstring> machine;  // EBWebView under HKLM
  std::optional<std::wstring> user;     // under HKCU
  // Full paths for which is_file answers true. A library not listed here does not exist, whatever
  // the registry entries say.
  std::set<std::wstring> files;
  // The updater's version of each installation ("pv").
  std::optional<std::wstring> machine_version = L"120.0.2210.91";
  std::optional<std::wstring> user_version = L"121.0.1.2";
  // BrowserExecutableFolder policy values by name, per machine and per user.
  std::map<std::wstring, std::wstring> machine_policy;
  std::map<std::wstring, std::wstring> user_policy;
};

// The returned functions refer to world and read it when called, so it must outlive the inputs. In
// the loops below it is part of the cases array, which lasts until the test ends.
SearchInputs inputs_for(const World& world) {
  SearchInputs inputs;
  inputs.variable = [&world](const wchar_t* name) -> std::optional<std::wstring> {
    auto it = world.variables.find(name);
    // nullopt means unset, an empty string means set but empty. The two must stay apart: an empty
    // variable leads on to the installed runtime, yet still keeps the policy from being used.
    if (it == world.variables.end()) return std::nullopt;
    return it->second;
  };
  inputs.registry_text = [&world](HKEY root, const wchar_t* key,
                                  const wchar_t* value) -> std::optional<std::wstring> {
    const bool machine = root == HKEY_LOCAL_MACHINE;
    // One function serves two reads: pv under the client key gives the version, and otherwise the
    // read has to be EBWebView under the runtime key. Another key or value fails the test through
    // the expectations below.
    if (std::wstring(key) == kStableClientKey && std::wstring(value) == L"pv") {
      return machine ? world.machine_version : world.user_version;
    }
    EXPECT_STREQ(key, kStableRuntimeKey);
    EXPECT_STREQ(value, L"EBWebView");
    return machine ? world.machine : world.user;
  };
  inputs.policy_text = [&world](HKEY root, const wchar_t* key,
                                const wchar_t* value) -> std::optional<std::wstring> {
    EXPECT_STREQ(key, kFolderPolicyKey);
    // The value's name is a policy name such as keyloom.exe or *, looked up in the map of the one
    // root that was asked.
    const auto& policy = root == HKEY_LOCAL_MACHINE ? world.machine_policy : world.user_policy;
    auto it = policy.find(value);
    if (it == policy.end()) return std::nullopt;
    return it->second;
  };
  // The order counts: with * and Lumox.Keyloom both set per machine, a case below expects the
  // folder given for Lumox.Keyloom.
  inputs.policy_names = {L"Lumox.Keyloom", L"keyloom.exe", L"*"};
  inputs.is_file = [&world](const std::wstring& path) { return world.files.count(path) > 0; };
  inputs.program_folder = kProgram;
  return inputs;
}

// The folder D:\runtime gives D:\runtime\EBWebView\x64\EmbeddedBrowserWebView.dll.
std::wstring library_in(const std::wstring& folder) {
  return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

// A case about precedence, such as per machine before per user, lists the libraries of both places
// as existing, so that the order alone can explain the result.
TEST(RuntimeSearchTest, TakesTheFirstPlaceThatHoldsARuntime) {
  const std::wstring fixed = L"D:\\runtime";
  const std::wstring loader = std::wstring(kProgram) + L"\\WebView2Loader.dll";
  struct Case {
    const char* name;
    World world;
    RuntimeKind kind;
    std::wstring library;
  };
  const Case cases[] = {
      {"the variable's folder before the installed runtime",
       {{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed}},
        kMachineRuntime,
        {},
        {library_in(fixed), library_in(kMachineRuntime)}},
       RuntimeKind::kFixedFolder,
       library_in(fixed)},
      {"a relative folder is taken from the program's folder",
       {{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"runtime\\"}},
        {},
        {},
        {library_in(std::wstring(kProgram) + L"\\runtime")}},
       RuntimeKind::kFixedFolder,
       library_in(std::wstring(kProgram) + L"\\runtime")},
      {"an empty variable counts as unset",
       {{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L""}},
        kMachineRuntime,
        {},
        {library_in(kMachineRuntime)}},
       RuntimeKind::kEvergreen,
       library_in(kMachineRuntime)},
      {"per machine before per user",
       {{}, kMachineRuntime, kUserRuntime, {library_in(kMachineRuntime), library_in(kUserRuntime)}},
       RuntimeKind::kEvergreen,
       library_in(kMachineRuntime)},
      {"per user when the machine's entry names a removed folder",
       {{}, kMachineRuntime, kUserRuntime, {library_in(kUserRuntime)}},
       RuntimeKind::kEvergreen,
       library_in(kUserRuntime)},
      {"per user alone",
       {{}, {}, kUserRuntime, {library_in(kUserRuntime)}},
       RuntimeKind::kEvergreen,
       library_in(kUserRuntime)},
      // An uninstalled runtime leaves its entries with the version 0.0.0.0.
      {"per user when the machine's installation is uninstalled",
       {{},
        kMachineRuntime,
        kUserRuntime,
        {library_in(kMachineRuntime), library_in(kUserRuntime)},
        L"0.0.0.0"},
       RuntimeKind::kEvergreen,
       library_in(kUserRuntime)},
      {"the administrator's policy before the installed runtime",
       {{},
        kMachineRuntime,
        {},
        {library_in(fixed), library_in(kMachineRuntime)},
        L"120.0.2210.91",
        {},
        {{L"keyloom.exe", fixed}}},
       RuntimeKind::kFixedFolder,
       library_in(fixed)},
      {"the machine's policy before the user's, the program's name before *",
       {{},
        {},
        {},
        {library_in(fixed), library_in(L"E:\\other")},
        {},
        {},
        {{L"*", L"E:\\other"}, {L"Lumox.Keyloom", fixed}},
        {{L"keyloom.exe", L"E:\\other"}}},
       RuntimeKind::kFixedFolder,
       library_in(fixed)},
      {"the variable, even empty, before the policy",
       {{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L""}},
        kMachineRuntime,
        {},
        {library_in(fixed), library_in(kMachineRuntime)},
        L"120.0.2210.91",
        {},
        {{L"*", fixed}}},
       RuntimeKind::kEvergreen,
       library_in(kMachineRuntime)},
      {"the loader library beside the program last",
       {{}, L"", {}, {loader}},
       RuntimeKind::kLoaderLibrary,
       loader},
  };
  for (const Case& c : cases) {
    Result<RuntimeChoice, SearchFailure> found = find_runtime(inputs_for(c.world));
    // ASSERT, because the lines below need a result to look into. A failing case therefore ends
    // the test, and the cases after it do not run.
    ASSERT_TRUE(found.ok()) << c.name << ": " << found.error();
    EXPECT_EQ(static_cast<int>(found->kind), static_cast<int>(c.kind)) << c.name;
    EXPECT_EQ(found->library, c.library) << c.name;
  }
}

// named_by is empty when nobody named a folder; otherwise it says which setting did. A per-user
// policy * of D:\nothing gives HKCU\, the policy key and then \*, the name of the value.
TEST(RuntimeSearchTest, NoRuntimeAnywhereIsAFailureThatSaysWhatNamedTheFolder) {
  struct Case {
    World world;
    std::string named_by;
  };
  const Case cases[] = {
      {{}, ""},
      {{{}, kMachineRuntime, kUserRuntime, {}}, ""},  // both entries name removed folders
      // Uninstalled (0.0.0.0), or no version at all: not installed, files or not.
      {{{},
        kMachineRuntime,
        kUserRuntime,
        {library_in(kMachineRuntime), library_in(kUserRuntime)},
        L"0.0.0.0",
        L""},
       ""},
      {{{}, kMachineRuntime, {}, {library_in(kMachineRuntime)}, std::nullopt}, ""},
      // A folder named on purpose is not replaced by the installed runtime.
      {{{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"D:\\nothing"}},
        kMachineRuntime,
        {},
        {library_in(kMachineRuntime)}},
       "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"},
      {{{},
        kMachineRuntime,
        {},
        {library_in(kMachineRuntime)},
        L"120.0.2210.91",
        {},
        {},
        {{L"*", L"D:\\nothing"}}},
       "HKCU\\Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder\\*"},
  };
  for (const Case& c : cases) {
    Result<RuntimeChoice, SearchFailure> found = find_runtime(inputs_for(c.world));
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.failure().named_by, c.named_by) << found.error();
  }
}

// The order is -1, 0 or 1 for a below, equal to or above b. nullopt means that a could not be read
// as a version, which is not the same as equal.
TEST(RuntimeSearchTest, ComparesVersionsNumberByNumber) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    std::optional<int> order;
  };
  // 110.0.1587.100 and 110.0.1587.40 agree up to the last part, where 100 > 40 gives 1; as texts,
  // 1 sorts before 4 and the answer would be -1. Refused are an empty text, an empty part, a fifth
  // part, a letter as a part and a part of ten digits.
  const Case cases[] = {
      {L"110.0.1587.40", L"110.0.1587.40", 0},
      {L"109.0.1518.140", L"110.0.1587.40", -1},
      {L"120.0.2210.91", L"110.0.1587.40", 1},
      {L"110.0.1587.100", L"110.0.1587.40", 1},  // numbers, not texts
      {L"120.0.1 beta", L"120.0.1.0", 0},        // channel ignored, missing parts are 0
      {L"", L"110.0.1587.40", std::nullopt},
      {L"110..1587.40", L"110.0.1587.40", std::nullopt},
      {L"110.0.1587.40.1", L"110.0.1587.40", std::nullopt},
      {L"110.0.x.40", L"110.0.1587.40", std::nullopt},
      {L"1234567890.0", L"1.0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.order) << std::wstring(c.a).size();
  }
}

// Works on real keys under HKCU\Software\KeyloomTest. The tree is deleted between the halves, so
// the policy half starts from a key made anew, without the view flag.
TEST(RuntimeSearchTest, ReadsTextFromTheRegistrysThirtyTwoBitView) {
  const wchar_t* key = L"Software\\KeyloomTest\\RuntimeSearch";
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                            nullptr, &created, nullptr),
            ERROR_SUCCESS);
  const std::wstring folder = kUserRuntime;
  // The size of a REG_SZ value is in bytes and includes the terminating null, hence size() + 1
  // times sizeof(wchar_t).
  RegSetValueExW(created, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  // A value that exists but is not text has to read as nullopt, like an absent value or key.
  const DWORD number = 7;
  RegSetValueExW(created, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  RegCloseKey(created);

  SearchInputs system = system_search_inputs();
  EXPECT_EQ(system.registry_text(HKEY_CURRENT_USER, key, L"EBWebView"), folder);
  EXPECT_EQ(system.registry_text(HKEY_CURRENT_USER, key, L"Number"), std::nullopt);
  EXPECT_EQ(system.registry_text(HKEY_CURRENT_USER, key, L"Absent"), std::nullopt);
  EXPECT_EQ(system.registry_text(HKEY_CURRENT_USER, L"Software\\KeyloomTest\\Absent", L"EBWebView"),
            std::nullopt);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KeyloomTest");

  // Policies are read in the registry's own view.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(created, L"*", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(created);
  EXPECT_EQ(system.policy_text(HKEY_CURRENT_USER, key, L"*"), folder);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KeyloomTest");
  // ASSERT, because size() - 2 on a shorter list would wrap round to a huge index.
  ASSERT_GE(system.policy_names.size(), 2u);
  // Ties the test to its executable's name: the entry before the closing * is expected to be
  // webview2_runtime_tests.exe.
  EXPECT_EQ(system.policy_names[system.policy_names.size() - 2], L"webview2_runtime_tests.exe");
  EXPECT_EQ(system.policy_names.back(), L"*");

  EXPECT_FALSE(system.program_folder.empty());
  // webview2_tests.exe has to lie in this folder when the test runs. The folder itself exists too,
  // but is no file.
  EXPECT_TRUE(system.is_file(system.program_folder + L"\\webview2_tests.exe"));
  EXPECT_FALSE(system.is_file(system.program_folder));
}

}  // namespace
}  // namespace keyloom::webview2
