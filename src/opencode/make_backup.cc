#include "opencode/make_backup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/path_text.h"
#include "opencode/replace_file.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

std::string backup_name(const path& config_file, const std::string& stamp, std::uint64_t counter) {
  std::string name = file_name_or_default(config_file) + ".lumox-" + stamp;
  if (counter >= 2) name += "-" + std::to_string(counter);
  return name + ".bak";
}

}  // namespace

std::string format_backup_stamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const long long secs =
      std::max<long long>(0, duration_cast<seconds>(now.time_since_epoch()).count());
  const sys_days day{days(secs / 86400)};
  const long long of_day = secs % 86400;
  const year_month_day ymd(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02lld%02lld%02lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), of_day / 3600,
                of_day / 60 % 60, of_day % 60);
  return text;
}

std::string backup_stamp(Environment& env) { return format_backup_stamp(env.now()); }

bool is_backup_of(const path& config_file, const path& entry_name) {
  const std::optional<std::string> name = exact_text(entry_name);
  if (!name) return false;
  const std::string prefix = file_name_or_default(config_file) + ".lumox-";
  constexpr std::string_view suffix = ".bak";
  return name->size() >= prefix.size() + suffix.size() &&
         name->compare(0, prefix.size(), prefix) == 0 &&
         name->compare(name->size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::error_code backup_family(FileSystem& fs, const path& config_file, std::vector<DirEntry>* out) {
  std::vector<DirEntry> entries;
  if (std::error_code ec = fs.list_directory(config_file.parent_path(), &entries)) return ec;
  std::erase_if(entries,
                [&](const DirEntry& e) { return !is_backup_of(config_file, e.path.filename()); });
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    if (a.mtime != b.mtime) return a.mtime < b.mtime;
    return a.path.compare(b.path) < 0;
  });
  *out = std::move(entries);
  return {};
}

Result<path> make_backup(const Context& ctx, const path& config_file, std::string_view old_bytes) {
  return write_new_file(
      ctx,
      [&](std::uint64_t counter) {
        path candidate = config_file;
        candidate.replace_filename(backup_name(config_file, backup_stamp(ctx.env), counter));
        return candidate;
      },
      old_bytes);
}

void prune_backups(const Context& ctx, const path& config_file, const path& just_made) {
  if (config_file.parent_path().empty()) return;
  std::vector<DirEntry> family;
  if (backup_family(ctx.fs, config_file, &family)) return;
  if (!just_made.empty()) {
    std::stable_partition(family.begin(), family.end(),
                          [&](const DirEntry& e) { return e.path != just_made; });
  }
  for (std::size_t i = 0; i + kBackupsKept < family.size(); ++i) {
    (void)ctx.fs.remove(family[i].path);  // a failure still counts as removed
  }
}

}  // namespace keyloom::opencode
