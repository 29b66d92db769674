/*
 * Checks which configuration sources each line of OpenCode reads, in what order they merge, and
 * where the walk up from the start folder ends. A case gets a fresh fake system holding Keyloom's
 * configuration file, its `setup` adds files, variables or faults, and `existing` then turns what
 * `layer_sources` returns into a list of short texts. The order of that list is what the tests
 * compare, so a source that moves, appears or vanishes fails its case.
 */
#include "opencode/config_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "fakes.h"
#include "opencode/location.h"
#include "platform/system/machine_settings_dir.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;
using testing::FakeFileSystem;
using testing::FakeSystem;

// Entries and expected texts both pass through this, so one table serves each platform: on Windows
// "~/project" becomes "~\project" on both sides.
std::string n(const std::string& posix) { return testing::native_text(posix); }

// The sources that exist, as "~/…" texts in merge order: files as they are,
// Keyloom's file not read as "-" before it, a variable's text by its name.
std::vector<std::string> existing(FakeSystem& sys, OpenCodeLine line,
                                  LayerScope scope = LayerScope::kUserAndProject) {
  // Resolved here, after the case's setup has run, so that its variables and start folder count.
  const ConfigLocation location = *resolve_config_dir(sys.env);
  std::vector<std::string> out;
  for (const LayerSource& s : layer_sources(sys.ctx, location, scope, line)) {
    if (s.agents) continue;
    // A source without a file has nothing to look up in the file system; it is listed whenever
    // `layer_sources` returns it.
    if (!s.file) {
      out.push_back(s.variable);
    } else if (!s.not_read_because.empty()) {
      // Tested before existence: Keyloom's file is present in these cases, and would otherwise be
      // listed as if it were read.
      out.push_back("-" + display_path(location.home, *s.file));
    } else if (sys.fs.exists(*s.file)) {
      out.push_back(display_path(location.home, *s.file));
    }
  }
  return out;
}

// One of every kind of layer, on a walk from ~/project/src up.
void every_layer(FakeSystem& sys) {
  // Holds more than either line reads. OpenCode 1 has to pass over ~/opencode.json and the
  // machine's managed file, OpenCode 2 over config.json and /srv/managed, and both over /srv/cfg,
  // which no variable names here.
  for (const char* file :
       {"/home/ann/.config/opencode/config.json", "/home/ann/.config/opencode/opencode.json",
        "/home/ann/.config/opencode/opencode.jsonc", "/srv/other.json", "/home/ann/opencode.json",
        "/home/ann/project/opencode.json", "/home/ann/project/src/opencode.jsonc",
        "/home/ann/.opencode/opencode.json", "/home/ann/project/.opencode/opencode.json",
        "/home/ann/project/src/.opencode/opencode.json", "/srv/cfg/opencode.json",
        "/srv/managed/opencode.json"}) {
    sys.fs.add_file(n(file), "{}");
  }
  sys.fs.add_file(machine_settings_dir(sys.env) / "opencode" / "opencode.json", "{}");
  // Makes ~/project the git root, one folder above the start folder: OpenCode 1 stops its walk
  // there, OpenCode 2 goes on to the home.
  sys.fs.add_dir(n("/home/ann/project/.git"));
  sys.env.cwd = path(n("/home/ann/project/src"));
  sys.env.variables["OPENCODE_CONFIG"] = n("/srv/other.json");
  sys.env.variables["OPENCODE_CONFIG_CONTENT"] = "{}";
  sys.env.variables["OPENCODE_TEST_MANAGED_CONFIG_DIR"] = n("/srv/managed");
}

TEST(ConfigSearch, EachLinesOrder) {
  struct Case {
    std::string what;
    OpenCodeLine line;
    std::function<void(FakeSystem&)> setup;
    std::vector<std::string> order;
  };
  const std::string cfg = n("~/.config/opencode/");
  // A fresh environment has the same defaults as the one in each case, so the machine's folder
  // comes out the same.
  testing::FakeEnvironment env;
  const std::string managed = path_text(machine_settings_dir(env) / "opencode" / "opencode.json");
  // The first two cases share one setup, so the differences between their lists come from the line
  // alone.
  const Case cases[] = {
      {"OpenCode 1: up to the git root, .opencode innermost first, the test managed folder",
       OpenCodeLine::kOne,
       every_layer,
       {cfg + "config.json", cfg + "opencode.json", cfg + "opencode.jsonc", n("/srv/other.json"),
        n("~/project/opencode.json"), n("~/project/src/opencode.jsonc"),
        n("~/project/src/.opencode/opencode.json"), n("~/project/.opencode/opencode.json"),
        n("~/.opencode/opencode.json"), "OPENCODE_CONFIG_CONTENT",
        n("/srv/managed/opencode.json")}},
      {"OpenCode 2: no config.json, no git stop, .opencode outermost first, its managed folder",
       OpenCodeLine::kTwo,
       every_layer,
       {cfg + "opencode.json", cfg + "opencode.jsonc", n("/srv/other.json"), n("~/opencode.json"),
        n("~/project/opencode.json"), n("~/project/src/opencode.jsonc"),
        n("~/.opencode/opencode.json"), n("~/project/.opencode/opencode.json"),
        n("~/project/src/.opencode/opencode.json"), "OPENCODE_CONFIG_CONTENT", managed}},
      {"OpenCode 2: OPENCODE_CONFIG_DIR replaces the configuration folder",
       OpenCodeLine::kTwo,
       [](FakeSystem& s) {
         s.fs.add_file(n("/srv/cfg/opencode.json"), "{}");
         s.env.variables["OPENCODE_CONFIG_DIR"] = n("/srv/cfg");
       },
       {"-" + cfg + "opencode.json", n("/srv/cfg/opencode.json")}},
      {"OpenCode 1: OPENCODE_CONFIG_DIR (with a trailing separator) reads Keyloom's file again",
       OpenCodeLine::kOne,
       [](FakeSystem& s) {
         s.fs.add_file(n("/home/ann/project/opencode.json"), "{}");
         // The folder named is the usual one, so its file is listed twice, before and after the
         // project's. The second place matters: there it is merged after the project's file.
         s.env.variables["OPENCODE_CONFIG_DIR"] = n("/home/ann/.config/opencode/");
       },
       {cfg + "opencode.json", n("~/project/opencode.json"), cfg + "opencode.json"}},
      {"OpenCode 2: ~/.opencode only when the start folder is under the home",
       OpenCodeLine::kTwo,
       [](FakeSystem& s) {
         s.fs.add_file(n("/home/ann/.opencode/opencode.json"), "{}");
         // /srv/work is not below /home/ann, so the walk up from it never meets the home, and the
         // ~/.opencode file that exists must not be listed.
         s.env.cwd = path(n("/srv/work"));
       },
       {cfg + "opencode.json"}},
      {"both: a relative XDG_CONFIG_HOME is taken from the start folder",
       OpenCodeLine::kOne,
       [](FakeSystem& s) {
         // The start folder is ~/project, so "conf" becomes ~/project/conf, and the file in
         // ~/.config is then marked as not read.
         s.env.variables["XDG_CONFIG_HOME"] = "conf";
         s.fs.add_file(n("/home/ann/project/conf/opencode/opencode.json"), "{}");
       },
       {"-" + cfg + "opencode.json", n("~/project/conf/opencode/opencode.json")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so that variables and files of one do not reach the next.
    FakeSystem sys;
    sys.fs.add_file(testing::kConfigFile, "{}");
    c.setup(sys);
    EXPECT_EQ(existing(sys, c.line), c.order);
  }
}

TEST(ConfigSearch, WhereTheWalkEnds) {
  struct Case {
    std::string what;
    std::function<void(FakeSystem&)> setup;
    std::vector<std::string> order;  // of OpenCode 1
  };
  // The outer file comes first in the list. A walk that stops at ~/project gives only `project`;
  // one that goes on gives both.
  const std::string above = n("~/opencode.json");
  const std::string project = n("~/project/opencode.json");
  const Case cases[] = {
      {".git as a folder is the root",
       [](FakeSystem& s) { s.fs.add_dir(n("/home/ann/project/.git")); },
       {project}},
      {".git as a file naming a folder that exists is the root",
       [](FakeSystem& s) {
         // The folder has to exist in the fake: the dangling case below has a line of the same
         // form and differs in that nothing is at its target.
         s.fs.add_dir(n("/srv/repo/.git/worktrees/project"));
         s.fs.add_file(n("/home/ann/project/.git"),
                       "gitdir: " + n("/srv/repo/.git/worktrees/project") + "\n");
       },
       {project}},
      {"a dangling .git file is no repository: the walk goes on",
       [](FakeSystem& s) {
         s.fs.add_file(n("/home/ann/project/.git"), "gitdir: /srv/gone/.git/worktrees/project\n");
       },
       {above, project}},
      {"a .git file that is no gitdir line is no repository",
       [](FakeSystem& s) { s.fs.add_file(n("/home/ann/project/.git"), "hello\n"); },
       {above, project}},
      {"a folder the system cannot name ends the walk, it is no layer",
       [](FakeSystem& s) {
         s.env.cwd = path(n("/home/ann/project/deep/deeper"));
         // Both ways of asking about a file fail, for "deep" and "deep/deeper" alike. The walk
         // ends in the start folder, so the two files further up, which do exist, stay out of the
         // list.
         s.fs.fail(FakeFileSystem::Op::kStatus, std::errc::filename_too_long,
                   [](const path& p) { return path_text(p).find("deep") != std::string::npos; });
         s.fs.fail(FakeFileSystem::Op::kRead, std::errc::filename_too_long,
                   [](const path& p) { return path_text(p).find("deep") != std::string::npos; });
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem sys;
    sys.fs.add_file(testing::kConfigFile, "{}");
    sys.fs.add_file(n("/home/ann/opencode.json"), "{}");
    sys.fs.add_file(n("/home/ann/project/opencode.json"), "{}");
    c.setup(sys);
    std::vector<std::string> order = existing(sys, OpenCodeLine::kOne);
    // Stops the test before the erase below, which needs an element to remove.
    ASSERT_FALSE(order.empty());
    order.erase(order.begin());  // Keyloom's file
    EXPECT_EQ(order, c.order);
  }
}

}  // namespace
}  // namespace keyloom::opencode
