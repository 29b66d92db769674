/*
 * Appends stamped lines to a log file that is opened and closed for each write. The line is put
 * together first, then a file that would grow too large is moved aside, then the line goes out.
 * One mutex covers all these steps, so threads sharing a LogFile can't mix lines or rotate twice.
 */
#include "shell/log_file.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace keyloom::shell {

// Both paths are built from folder_, since the parameter has been moved from by then.
LogFile::LogFile(std::filesystem::path folder, const std::string& name,
                 std::function<std::string()> stamp)
    : folder_(std::move(folder)),
      path_(folder_ / (name + ".log")),
      older_(folder_ / (name + ".1.log")),
      stamp_(std::move(stamp)) {}

void LogFile::write(std::string_view line) noexcept {
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = stamp_ ? stamp_() + " " : std::string();
    text.append(line.substr(0, kMaxLogLine));
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';  // one fact, one line
    }
    text.push_back('\n');
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Without a file yet, ec is set and rotation is skipped. At 262,000 bytes, a 200-byte text
    // would pass 262,144, so the file is moved first.
    const std::uintmax_t size = std::filesystem::file_size(path_, ec);
    if (!ec && size + text.size() > kMaxLogBytes) {
      std::filesystem::rename(path_, older_, ec);
      if (ec) std::filesystem::remove(path_, ec);  // never past the bound
    }
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  } catch (...) {
    // No memory or no file: the log is a help, never a reason to stop.
  }
}

std::string utc_time_stamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace keyloom::shell
