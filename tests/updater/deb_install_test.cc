/*
 * Checks the two pure steps around a package install, without running anything.
 * deb_install_arguments turns a package path into an argument list, or nothing when the path is
 * not absolute. deb_install_failure turns the outcome of the run into a reason to show, or nothing
 * when it succeeded. Both take the same kPackageTool.
 */
#include "updater/deb_install.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace keyloom::updater {
namespace {

using Args = std::vector<std::string>;

TEST(DebInstall, ArgumentsNameTheToolAndTheAbsolutePackage) {
  struct Case {
    const char* package;
    std::optional<Args> args;
  };
  const Case cases[] = {
      {"/tmp/Keyloom-0.1.6-updater-ab12/Keyloom-0.1.6-installer-cd34.deb",
       Args{"/usr/bin/apt-get", "install", "-y",
            "/tmp/Keyloom-0.1.6-updater-ab12/Keyloom-0.1.6-installer-cd34.deb"}},
      // One argument each, whatever it holds: no shell reads them.
      {"/home/a b/$(x); rm -rf ~/k.deb",
       Args{"/usr/bin/apt-get", "install", "-y", "/home/a b/$(x); rm -rf ~/k.deb"}},
      // apt would take these for package names, and root's home is not ours.
      {"Keyloom.deb", std::nullopt},
      {"./Keyloom.deb", std::nullopt},
      {"-oAPT::Get::Assume-No=1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing whole optionals covers both answers: a refused path must give no list at all, not
    // an empty one.
    EXPECT_EQ(deb_install_arguments(kPackageTool, c.package), c.args) << c.package;
  }
}

TEST(DebInstall, FailureTextTellsPromptAndToolApart) {
  struct Case {
    ProgramOutcome outcome;
    std::optional<std::string> text;
  };
  // The first field tells an exit from a signal, so the 9 in the last case is a signal number.
  // Status 126 and 127 are told apart from the tool's own failures, and for 127 just the first
  // line of output is quoted. Otherwise the "E:" lines are joined with a space and warnings
  // dropped; without such a line the last line is used, trimmed of blanks and line ends.
  const Case cases[] = {
      {{true, 0, "Setting up keyloom (0.1.6) ...\n"}, std::nullopt},
      {{true, 126, "Error executing command as another user: Request dismissed\n"},
       "the administrator password prompt was dismissed; the update was not installed"},
      {{true, 127,
        "Error executing command as another user: Not authorized\n\n"
        "This incident has been reported.\n"},
       "not authorised to install the update: Error executing command as another user: Not "
       "authorized"},
      {{true, 127, ""}, "not authorised to install the update"},
      {{true, 100,
        "Reading package lists...\nE: Unable to correct problems, you have held broken packages.\n"
        "W: a warning\nE: Could not get lock /var/lib/dpkg/lock-frontend.\n"},
       "apt-get could not install the update (exit status 100): E: Unable to correct problems, "
       "you have held broken packages. E: Could not get lock /var/lib/dpkg/lock-frontend."},
      {{true, 1, "Reading package lists...\r\n  something odd  \r\n"},
       "apt-get could not install the update (exit status 1): something odd"},
      {{true, 2, ""}, "apt-get could not install the update (exit status 2)"},
      {{false, 9, "Unpacking keyloom"},
       "apt-get was stopped by signal 9; the update was not installed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deb_install_failure(c.outcome, kPackageTool), c.text) << c.outcome.status;
  }
  // A flood of output gives a bounded reason.
  const ProgramOutcome flood{true, 100, "E: " + std::string(50000, 'x')};
  // The single "E:" line of 50003 bytes has to be cut, and the limit of 1200 includes the words
  // put before it.
  EXPECT_LT(deb_install_failure(flood, kPackageTool)->size(), 1200u);
}

}  // namespace
}  // namespace keyloom::updater
