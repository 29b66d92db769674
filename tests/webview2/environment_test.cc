// Starting the environment through the runtime's export, against the
// stand-in runtime (tests/webview2/standin) under Wine: the search finds it
// through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, the export gets what a runtime
// needs, and the result arrives from the message loop.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/wide_text-win32.h"
#include "test_system.h"
#include "webview2/environment-win32.h"
#include "webview2/missing_runtime-win32.h"

namespace keyloom::webview2 {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// A report that could not be opened reads as empty text; the search for the ok lines then fails.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a single-threaded COM apartment, which WebView2 needs: its results come through
// the message loop of the thread that started it.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(EnvironmentTest, TheStandInRuntimeCreatesAnEnvironmentFromTheMessageLoop) {
  const std::optional<std::string> standin = test_support::get_env("KEYLOOM_STANDIN_FOLDER");
  ASSERT_TRUE(standin) << "CTest sets KEYLOOM_STANDIN_FOLDER";
  TempDir dir;
  const std::filesystem::path report = dir.path() / "report.txt";
  ScopedEnv env;
  env.set("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", *standin)
      .set("KEYLOOM_STANDIN_REPORT", test_support::path_utf8(report))
      .set("KEYLOOM_STANDIN_VERSION", "120.0.2210.91");

  Result<RuntimeChoice, SearchFailure> runtime = find_runtime(system_search_inputs());
  ASSERT_TRUE(runtime.ok()) << runtime.error();
  // Shows that the folder from the variable was chosen, not a runtime installed on the machine.
  EXPECT_EQ(runtime->kind, RuntimeKind::kFixedFolder);
  Result<std::wstring> folder = user_data_folder("com.lumox.keyloom");
  ASSERT_TRUE(folder.ok()) << folder.error();

  bool done = false;
  HRESULT result = E_FAIL;
  std::wstring version;
  // The callback writes to the locals above by reference, so they must outlive the message loop
  // below.
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT code, ICoreWebView2Environment* environment) {
        done = true;
        result = code;
        // The callee allocates the string and the caller owns it, so it is copied into version
        // before being freed.
        LPWSTR text = nullptr;
        if (environment != nullptr && SUCCEEDED(environment->get_BrowserVersionString(&text))) {
          version = text;
          CoTaskMemFree(text);
        }
        return S_OK;
      });
  ComPtr<ICoreWebView2EnvironmentOptions> options =
      make_environment_options(L"keyloom", L"keyloom://app");
  Result<Ok, StartFailure> started =
      start_environment(*runtime, *folder, options.Get(), handler.Get());
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_FALSE(done) << "the result arrives from the message loop, not inside the call";
  MSG msg;
  // Peeks instead of waiting for a message, because a blocking wait would hang if the callback
  // never came. With an empty queue, 1000 rounds of 5 ms give up after about five seconds.
  for (int i = 0; i < 1000 && !done; ++i) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    } else {
      Sleep(5);
    }
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(version, L"120.0.2210.91");

  const std::string lines = read_text(report);
  // Both checks are needed: the absence of FAIL alone would also hold for an empty report, and the
  // ok lines alone would not reveal another failed check.
  EXPECT_EQ(lines.find("FAIL"), std::string::npos) << lines;
  for (const char* check : {"ok start.fixed_folder", "ok start.user_data_folder",
                            "ok options.schemes", "ok scheme.name", "ok scheme.allowed_origin"}) {
    EXPECT_NE(lines.find(check), std::string::npos) << check << " in\n" << lines;
  }
}

TEST_F(EnvironmentTest, ALibraryThatIsNoRuntimeFailsWithoutStarting) {
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [](HRESULT, ICoreWebView2Environment*) { return S_OK; });
  ComPtr<ICoreWebView2EnvironmentOptions> options =
      make_environment_options(L"keyloom", L"keyloom://app");
  struct Case {
    const wchar_t* library;
    bool missing;
  };
  // Only a library that cannot be found counts as a missing runtime. One that loads but lacks the
  // export is a failure of another kind, and callers can tell the two apart by runtime_missing.
  const Case cases[] = {
      {L"C:\\windows\\system32\\kernel32.dll", false},  // loads, but has no such export
      {L"C:\\nowhere\\EBWebView\\x64\\EmbeddedBrowserWebView.dll", true},
  };
  for (const Case& c : cases) {
    // The choice is built by hand, bypassing the search, so that start_environment meets a library
    // the search need not accept.
    Result<Ok, StartFailure> started =
        start_environment(RuntimeChoice{RuntimeKind::kEvergreen, c.library}, L"C:\\data",
                          options.Get(), handler.Get());
    ASSERT_FALSE(started.ok()) << win32::to_utf8(c.library);
    EXPECT_EQ(started.failure().runtime_missing, c.missing) << started.error();
  }
}

TEST(MissingRuntimeTest, TheDialogSaysWhereTheRuntimeComesFrom) {
  // Both texts must name the runtime and give the download page, since the user has to fetch it in
  // either case.
  for (const std::wstring& text :
       {missing_runtime_text(), runtime_too_old_text(L"109.0.1518.140")}) {
    const std::string utf8 = win32::to_utf8(text);
    EXPECT_NE(utf8.find("WebView2"), std::string::npos) << utf8;
    EXPECT_NE(utf8.find("“WebView2 Runtime”"), std::string::npos) << utf8;
    EXPECT_NE(utf8.find(kRuntimeDownloadPage), std::string::npos) << utf8;
  }
  // Only the too-old text has a version to show; it must repeat the one it was given.
  EXPECT_NE(win32::to_utf8(runtime_too_old_text(L"109.0.1518.140")).find("109.0.1518.140"),
            std::string::npos);
}

}  // namespace
}  // namespace keyloom::webview2
