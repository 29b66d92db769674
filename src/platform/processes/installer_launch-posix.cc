// The installer start on POSIX systems: posix_spawn of the program itself,
// with the same argument list the Windows shell would receive. The program is
// not waited for; the caller ends its own process next.
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/processes/installer_launch.h"
#include "platform/processes/spawn_argv-posix.h"

extern char** environ;

namespace keyloom {
namespace {

Error launch_error(const std::filesystem::path& program, int err) {
  return Err("failed to start the installer " + program.string() + ": " + std::strerror(err));
}

}  // namespace

Status launch_installer(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::string& /*joined_command_line*/) {
  std::string path = program.string();
  // A missing or non-executable program fails here with the OS reason rather
  // than in a child that has already been counted as started.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return launch_error(program, errno);
  if (!S_ISREG(st.st_mode)) return launch_error(program, EACCES);
  if (::access(path.c_str(), X_OK) != 0) return launch_error(program, errno);

  SpawnArgv argv(path, args);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.get(), environ);
  if (rc != 0) return launch_error(program, rc);
  return OkStatus();
}

}  // namespace keyloom
