// The window's log: what it started with (versions, the runtime's path and
// version) and every failure the user is shown, for a program that has no
// console. Bounded: a line is cut at kMaxLogLine bytes, and a file past
// kMaxLogBytes becomes NAME.1.log (replacing the older one), so two files at
// most are kept. Callers write facts, never a key. Writing never fails
// loudly: a log that cannot be written is simply not written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace keyloom::shell {

inline constexpr std::size_t kMaxLogBytes = std::size_t{256} * 1024;
inline constexpr std::size_t kMaxLogLine = 4096;

class LogFile {
 public:
  // `folder` is made when the first line is written; `stamp` gives the
  // time text each line starts with.
  LogFile(std::filesystem::path folder, const std::string& name,
          std::function<std::string()> stamp);

  void write(std::string_view line) noexcept;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::filesystem::path older_;
  std::function<std::string()> stamp_;
  std::mutex mutex_;
};

// Now in UTC as the log's lines begin: "2027-01-04T11:29:44Z".
std::string utc_time_stamp();

}  // namespace keyloom::shell
