#include "updater/install_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::updater {
namespace {

using Args = std::vector<std::string>;

TEST(InstallCommand, QuotesLikeTheMicrosoftRuntime) {
  struct Case {
    std::string arg;
    std::string quoted;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", "plain"},
           {"", "\"\""},
           {"two words", "\"two words\""},
           {"tab\there", "\"tab\there\""},
           {"/flag", "\"/flag\""},
           {"C:\\Program Files\\Keyloom\\",
            "\"C:\\Program Files\\Keyloom\\\\\""},  // trailing run doubled
           {"C:\\dir\\", "C:\\dir\\"},              // unquoted: trailing backslash kept as is
           {"say \"hi\"", "\"say \\\"hi\\\"\""},
           {"a\\\"b", "a\\\\\\\"b"},                // a\"b -> a\\\"b
           {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},  // a\\"b c -> "a\\\\\"b c"
           {"back\\slash", "back\\slash"},          // backslashes not before a quote stay single
           {"-x=y", "-x=y"},
       }) {
    EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
  }
}

TEST(InstallCommand, NsisArgumentsByModeAndRestart) {
  struct Case {
    InstallMode mode;
    bool restart;
    Args program;
    Args installer;
    Args want;
  };
  for (const Case& c : std::vector<Case>{
           {InstallMode::kPassive, true, {}, {}, {"/P", "/UPDATE", "/R", "/ARGS"}},
           {InstallMode::kQuiet, true, {}, {}, {"/S", "/UPDATE", "/R", "/ARGS"}},
           {InstallMode::kBasicUi, true, {"--x"}, {}, {"/UPDATE", "/ARGS", "--x"}},
           {InstallMode::kPassive, false, {"ignored"}, {}, {"/P", "/UPDATE"}},
           {InstallMode::kBasicUi, false, {}, {}, {"/UPDATE"}},
           {InstallMode::kPassive, false, {}, {"/D=C:\\x"}, {"/P", "/UPDATE", "/D=C:\\x"}},
           {InstallMode::kPassive,
            true,
            {"C:\\My Files\\a.json", "", "-x=y", "say \"hi\""},
            {"/NCRC"},
            {"/P", "/UPDATE", "/R", "/ARGS", "\"C:\\My Files\\a.json\"", "\"\"", "-x=y",
             "\"say \\\"hi\\\"\"", "/NCRC"}},
       }) {
    Result<Args> got = nsis_arguments(c.mode, c.restart, c.program, c.installer);
    EXPECT_TRUE(got) << join_command_line(c.want);
    if (got) {
      EXPECT_EQ(*got, c.want) << join_command_line(c.want);
    }
  }
  EXPECT_EQ(join_command_line(*nsis_arguments(InstallMode::kPassive, true, {"a b"}, {})),
            "/P /UPDATE /R /ARGS \"a b\"");
}

// The installer's own start-up reads "/S", "/NCRC" and " /D=" anywhere on its
// command line, with quotes but without the run-time's escapes: a program
// argument that would reach it as a switch is refused, the rest passes.
TEST(InstallCommand, ProgramArgumentsNeverReachTheInstallerAsItsSwitches) {
  struct Case {
    std::string arg;
    bool refused;
  };
  const Case cases[] = {
      {"a\" /D=C:\\elsewhere", true},
      {"a\" /S x", true},
      {"a\" /NCRC x", true},
      {"a\" /NCRC", false},      // the closing quote ends no switch
      {"x\"\" /D=C:\\y", true},  // both quotes escaped: the installer sees them close and open
      {"/D=C:\\x", false},       // quoted whole: "/D= without the blank before it
      {"/S", false},
      {"/NCRC", false},
      {"/S x", true},  // quoted, but a switch followed by a blank
      {"/NCRC x", true},
      {"say \"hi\"", false},
      {"C:\\My Files\\a.json", false},
      {"-x=/D=y", false},
      {"/Sx", false},
  };
  for (const Case& c : cases) {
    Result<std::vector<std::string>> got =
        nsis_arguments(InstallMode::kPassive, true, {"first", c.arg}, {});
    EXPECT_EQ(!got, c.refused) << c.arg;
    if (!got) {
      EXPECT_NE(got.error().find("cannot be passed through the installer"), std::string::npos);
    }
  }
}

TEST(InstallCommand, MsiLaunchArgumentsUseFourQuotes) {
  struct Case {
    std::string arg;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", "plain"},
           {"", "\"\"\"\""},
           {"two words", "\"\"two words\"\""},
           {"say \"hi\"", "\"\"say \"\"\"\"hi\"\"\"\"\"\""},
           {"a\"b", "\"\"a\"\"\"\"b\"\""},
           {"-x=y", "-x=y"},  // nothing to protect
           {"-x=a b", "-x=\"\"a b\"\""},
           {"-x=a=b c", "-x=\"\"a=b c\"\""},                  // split at the first "="
           {"x=a b", "\"\"x=a b\"\""},                        // only options starting with "-"
           {"-flag with blank", "\"\"-flag with blank\"\""},  // no "=": whole argument
       }) {
    EXPECT_EQ(msi_launch_argument(c.arg), c.written) << c.arg;
  }
}

TEST(InstallCommand, MsiArgumentsAndProgram) {
  EXPECT_EQ(msi_command(std::string("C:\\Windows")), "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(msi_command(std::nullopt), "msiexec.exe");
  struct Case {
    InstallMode mode;
    bool restart;
    Args program;
    Args installer;
    Args want;
  };
  const std::string pkg = "C:\\Temp\\Keyloom 0.1.6\\k.msi";
  for (const Case& c : std::vector<Case>{
           {InstallMode::kPassive,
            true,
            {},
            {},
            {"/i", "\"" + pkg + "\"", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
             "LAUNCHAPPARGS=\"\""}},
           {InstallMode::kQuiet,
            false,
            {"x"},
            {},
            {"/i", "\"" + pkg + "\"", "/quiet", "/promptrestart"}},
           {InstallMode::kBasicUi,
            false,
            {},
            {"/l*v", "log.txt"},
            {"/i", "\"" + pkg + "\"", "/qb+", "/promptrestart", "/l*v", "log.txt"}},
           {InstallMode::kBasicUi,
            true,
            {"a b", "", "-x=y z", "plain"},
            {"/norestart"},
            {"/i", "\"" + pkg + "\"", "/qb+", "/promptrestart", "/norestart", "AUTOLAUNCHAPP=True",
             "LAUNCHAPPARGS=\"\"\"a b\"\" \"\"\"\" -x=\"\"y z\"\" plain\""}},
       }) {
    EXPECT_EQ(msi_arguments(c.mode, c.restart, pkg, c.program, c.installer), c.want)
        << join_command_line(c.want);
  }
}

}  // namespace
}  // namespace keyloom::updater
