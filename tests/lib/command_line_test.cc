/*
 * Checks which command lines are answered with a text and a status, and which give no answer so
 * that the window opens instead. The answer is an optional value, so the tests can look at it
 * directly without a window or a second process.
 */
#include "lib/command_line.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"

namespace keyloom::lib {
namespace {

TEST(CommandLine, VersionAndHelpAreAnsweredAnythingElseOpensTheWindow) {
  const auto version = answer_command_line({"--version"});
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 0);
  EXPECT_EQ(version->text, "Keyloom " + std::string(build::kVersion) + "\n");

  for (const char* flag : {"--help", "-h"}) {
    const auto help = answer_command_line({flag, "ignored"});
    EXPECT_TRUE(help) << flag;
    if (!help) continue;
    EXPECT_EQ(help->status, 0);
    EXPECT_EQ(help->text.rfind("用法：keyloom [--version | --help]\n", 0), 0u);
  }

  // No arguments, and arguments the program is restarted with after an
  // update, open the window as before.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"--profile=work", "/home/test user/notes.txt"},
                                             {"notes.txt", "--version"},
                                             {"--versions"},
                                             {"-v"}}) {
    // Here the first argument alone decides: "notes.txt" ahead of "--version" still opens the
    // window, and "--versions" shows that a flag has to match in full.
    EXPECT_FALSE(answer_command_line(args)) << (args.empty() ? "" : args.front());
  }
}

}  // namespace
}  // namespace keyloom::lib
