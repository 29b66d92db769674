/*
 * Derives a backup's name from the current UTC second and leaves the search for a free name and
 * the writing to write_new_file, which calls the lambda here with 1, 2, ... until a name can be
 * taken.
 */
#include "opencode/make_backup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/path_text.h"
#include "opencode/lumox_names.h"
#include "opencode/replace_file.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

}  // namespace

std::string format_backup_stamp(WallTime now) {
  using namespace std::chrono;
  // The clamp keeps both the quotient and the remainder below from going negative.
  const long long secs =
      std::max<long long>(0, duration_cast<seconds>(now.time_since_epoch()).count());
  const sys_days day{days(secs / 86400)};
  const long long of_day = secs % 86400;
  const year_month_day ymd(day);
  char text[32];
  // For example, 90061 seconds split into day 1 and 3661 seconds of that day, which gives
  // "19700102-010101".
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02lld%02lld%02lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), of_day / 3600,
                of_day / 60 % 60, of_day % 60);
  return text;
}

std::string backup_stamp(Environment& env) { return format_backup_stamp(env.now()); }

Result<path> make_backup(const Context& ctx, const path& config_file, std::string_view old_bytes) {
  return write_new_file(
      ctx,
      [&](std::uint64_t counter) {
        path candidate = config_file;
        candidate.replace_filename(
            family_name(config_file, backup_stamp(ctx.env), counter, kBackupSuffix));
        return candidate;
      },
      old_bytes);
}

}  // namespace keyloom::opencode
