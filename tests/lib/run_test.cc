/*
 * Runs the program's start-up through its failures and checks how it ends: settings that cannot be
 * built give status 101, a missing display gives status 1. The runs that end the process are death
 * tests, so `run()` executes in a child process and the parent sees only its exit status, its
 * stderr and the files it leaves. One test stays in the process and looks at the thread the
 * settings are built on.
 */
#include "lib/run.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "lib/program_settings.h"
#include "test_system.h"

namespace keyloom::lib {
namespace {

class StartUp : public ::testing::Test {
 protected:
  // In this style the child starts the test program anew and runs the test body from its top, so
  // code before an EXPECT_EXIT is executed twice.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartUp, SettingsFailureEndsWithStatus101AndOneLine) {
  SettingsBuilder failing = []() -> Result<shell::ShellSettings> {
    return Err("version is broken");
  };
  RunOptions options;
  options.build_settings = failing;
  // The anchors allow no other stderr output: a second line before or after this one fails the
  // test.
  EXPECT_EXIT(std::exit(run(options)), ::testing::ExitedWithCode(101),
              "^error while building application settings during creation: version is broken\n$");
}

TEST_F(StartUp, InsecureUpdateEndpointRefusesToStart) {
  SettingsBuilder insecure = []() {
    SettingsInputs inputs = builtin_settings_inputs();
    // Only the endpoint differs from the built-in inputs, so the refusal can come only from its
    // `http` scheme.
    inputs.updater.endpoints = {"http://update.example/latest.json"};
    return build_program_settings(inputs);
  };
  RunOptions options;
  options.build_settings = insecure;
  EXPECT_EXIT(std::exit(run(options)), ::testing::ExitedWithCode(101),
              "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST_F(StartUp, SettingsAreBuiltOnAThreadWithAnEightMiBStack) {
  // With a small default for new threads, only an explicit request gives 8 MiB.
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 256 << 10);
  pthread_attr_t previous;
  // The default is process-wide: it is saved here and put back before the checks, so later threads
  // do not inherit the 256 KiB.
  pthread_getattr_default_np(&previous);
  pthread_setattr_default_np(&small);
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  Result<shell::ShellSettings> s = build_on_settings_thread([&]() -> Result<shell::ShellSettings> {
    other_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attr;
    // Reads the attributes of the running thread itself, not the defaults; they are a copy that
    // has to be destroyed.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return build_program_settings(builtin_settings_inputs());
  });
  pthread_setattr_default_np(&previous);
  pthread_attr_destroy(&small);
  pthread_attr_destroy(&previous);
  EXPECT_TRUE(s.ok());
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, kSettingsThreadStack);
}

TEST_F(StartUp, WithoutADisplayTheProgramSaysSoAndEndsWithStatus1) {
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::exit(run());
      },
      ::testing::ExitedWithCode(1),
      "^error while running the application: Keyloom needs a graphical display \\(DISPLAY or "
      "WAYLAND_DISPLAY is not set or cannot be opened\\)\n"
      "Keyloom 需要图形界面：.*keyloom-cli --help）。\n$");
}

TEST_F(StartUp, WithoutADisplayTheReasonAlsoGoesToTheLogFile) {
  // Started from the menu there is no terminal to read the reason in.
  // The death test's child runs this body again: it takes the parent's folder.
  std::optional<test_support::TempDir> made;
  std::string folder;
  // The parent finds no variable, makes the folder and exports its path. The child inherits the
  // variable and leaves `made` empty.
  if (const char* given = std::getenv("KEYLOOM_TEST_STATE_HOME")) {
    folder = given;
  } else {
    made.emplace("keyloom-state");
    folder = made->path().string();
    ::setenv("KEYLOOM_TEST_STATE_HOME", folder.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
        std::exit(run());
      },
      ::testing::ExitedWithCode(1), "needs a graphical display");
  ::unsetenv("KEYLOOM_TEST_STATE_HOME");
  // If the child wrote no log, the stream yields nothing, `log` stays empty and the search below
  // fails.
  std::ifstream in(std::filesystem::path(folder) / "com.lumox.keyloom" / "logs" / "keyloom.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("Z Keyloom needs a graphical display"), std::string::npos) << log.str();
}

}  // namespace
}  // namespace keyloom::lib
