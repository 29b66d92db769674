// What the engine asks of the running process and the OS besides files: the
// home directory, environment variables, the working directory, the process
// id and the clock. Passed
// in, so that tests choose the home, the clock (even before 1970) and the pid.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/wall_time.h"

namespace keyloom {

class Environment {
 public:
  using NativeString = std::filesystem::path::string_type;

  virtual ~Environment() = default;
  // The user's home directory (the profile folder on Windows). The error
  // message is the platform's reason text.
  virtual Result<std::filesystem::path> home_directory() = 0;
  // A variable of the process environment as a native string, unconverted.
  virtual std::optional<NativeString> variable(std::string_view name) = 0;
  // The directory the process was started in (OpenCode started here would
  // read this folder's project configuration); nothing when it is unknown.
  virtual std::optional<std::filesystem::path> working_directory() = 0;
  virtual std::uint32_t process_id() = 0;
  // Whether a process of that id runs now (one the system lets this process
  // see). Ids are reused, so this answers "might it be", not "is it Keyloom".
  virtual bool process_running(std::uint32_t pid) = 0;
  virtual WallTime now() = 0;
  // The user id the process acts as (the effective one, root under sudo);
  // nothing where the system has no such ids (Windows).
  virtual std::optional<std::uint32_t> effective_user() = 0;
};

// The real environment of this process.
Environment& real_environment();

}  // namespace keyloom
