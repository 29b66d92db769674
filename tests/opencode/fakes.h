// In-memory file system and environment for the engine's tests, with faults
// that can be injected per operation, by path and by call count.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "opencode/engine.h"
#include "platform/files/file_system.h"
#include "platform/system/environment.h"

namespace keyloom::testing {

using Clock = std::chrono::system_clock;
using std::filesystem::path;

// A UTC civil time, for readable test clocks.
WallTime utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
             long nanos = 0);

// A path text written the POSIX way, "/home/ann/.config/opencode", in the
// platform's own form: on Windows the fake home is C:\Users\ann and the
// components join with backslashes.
std::string native_text(std::string_view posix);

// The fake home's OpenCode configuration folder and file, in that form.
inline const std::string kConfigDir = native_text("/home/ann/.config/opencode");
inline const std::string kConfigFile = native_text("/home/ann/.config/opencode/opencode.json");

// The user the fake process runs as, who owns every entry unless a test says
// otherwise.
inline constexpr std::uint32_t kFakeUser = 1000;

class FakeEnvironment : public Environment {
 public:
  std::optional<path> home = path(native_text("/home/ann"));
  std::string home_reason = "no home in this test";
  std::map<std::string, std::string> variables;
  std::optional<path> cwd = path(native_text("/home/ann/project"));
  std::uint32_t pid = 4242;
  std::set<std::uint32_t> running;  // other processes that run, besides this one
  WallTime clock = utc(2025, 3, 14, 9, 30, 5, 517003200);
  WallTime::duration step{0};  // added to the clock after each reading
  std::optional<std::uint32_t> euid = kFakeUser;

  Result<path> home_directory() override;
  std::optional<NativeString> variable(std::string_view name) override;
  std::optional<path> working_directory() override { return cwd; }
  std::optional<std::uint32_t> effective_user() override { return euid; }
  std::uint32_t process_id() override { return pid; }
  bool process_running(std::uint32_t p) override { return p == pid || running.count(p) > 0; }
  WallTime now() override;
};

class FakeFileSystem : public FileSystem {
 public:
  enum class Op {
    kRead,
    kCreateDirs,
    kCreate,
    kWrite,
    kSync,
    kClose,
    kRename,
    kRenameNoReplace,
    kRemove,
    kList,
    kExchange,
    kStatus
  };
  struct Entry {
    enum class Kind { kFile, kDir, kLink, kFifo } kind = Kind::kFile;
    std::string bytes;
    WallTime mtime{};
    path target;              // of a link
    std::uint64_t inode = 0;  // given at creation; a rename keeps it
    std::uint64_t links = 1;  // names of the file, as set by the test
    std::uint32_t owner = kFakeUser;
  };

  // Makes calls of `op` fail with `ec`: those whose path matches `match`
  // (every path when empty); only the `nth` matching call when nth > 0.
  void fail(Op op, std::errc ec, std::function<bool(const path&)> match = {}, int nth = 0);
  // Runs `action` (another process at work, say) when a call of `op` whose
  // path matches begins, before the call does anything; only the `nth` when nth > 0.
  void before(Op op, std::function<void(const path&)> action,
              std::function<bool(const path&)> match = {}, int nth = 0);
  static std::function<bool(const path&)> at(const path& p);
  static std::function<bool(const path&)> name_starts_with(std::string prefix);

  void add_dir(const path& p);
  void add_file(const path& p, std::string bytes, WallTime mtime = {});
  void add_link(const path& p, const path& target, WallTime mtime = {});
  void add_fifo(const path& p);
  std::optional<std::string> bytes(const path& p) const;
  std::vector<std::string> names(const path& dir) const;  // sorted
  const Entry* entry(const path& p) const;

  int mutations = 0;                     // calls that could change anything
  WallTime clock{};                      // mtime of files it creates
  std::map<std::string, Entry> entries;  // normalised path text -> entry
  // Other names of entries, as final_path resolves them (a Windows short
  // name, another letter case): normalised path text -> the entry's own path.
  std::map<std::string, path> final_names;

  std::error_code read(const path& p, std::size_t max_bytes, std::string* out,
                       FileStatus* status) override;
  std::error_code create_directories(const path& dir) override;
  std::error_code create_exclusive(const path& p, std::unique_ptr<WritableFile>* out) override;
  std::error_code rename(const path& from, const path& to) override;
  std::error_code rename_no_replace(const path& from, const path& to) override;
  std::error_code remove(const path& p) override;
  bool exists(const path& p) override;
  std::error_code list_directory(const path& dir, std::vector<DirEntry>* out) override;
  std::error_code exchange(const path& a, const path& b) override;
  std::error_code status(const path& p, FileStatus* out) override;
  std::error_code read_link(const path& p, path* out) override;
  std::error_code final_path(const path& p, path* out) override;

  std::error_code fault(Op op, const path& p);  // the injected failure, if any

 private:
  struct Fault {
    Op op;
    std::errc ec;
    std::function<void(const path&)> action;  // instead of failing
    std::function<bool(const path&)> match;
    int nth;
    int seen = 0;
  };
  static std::string key(const path& p);
  Entry* find(const path& p);
  Entry* follow(const path& p, int depth = 0);
  std::error_code parent_dir(const path& p);  // why its directory is not usable, if so
  FileStatus status_of(const Entry& e) const;
  std::uint64_t next_inode_ = 1;
  std::vector<Fault> faults_;
};

// A context over a fake file system and environment.
struct FakeSystem {
  FakeFileSystem fs;
  FakeEnvironment env;
  opencode::Context ctx{fs, env};
};

}  // namespace keyloom::testing
