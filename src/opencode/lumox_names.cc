/*
 * Builds the names of the files made beside the configuration file and recognises them again.
 * family_name pairs with in_family, and temporary_name with temporary_writer; each pair shares the
 * infix and suffixes, so a change to how a name is built must be matched in its reader, or files
 * already on disk are no longer recognised.
 */
#include "opencode/lumox_names.h"

#include <cstdint>
#include <optional>

#include "base/path_text.h"

namespace keyloom::opencode {
namespace {

constexpr std::string_view kInfix = ".lumox-";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string family_name(const std::filesystem::path& config_file, std::string_view stamp,
                        std::uint64_t counter, std::string_view suffix) {
  std::string name = file_name_or_default(config_file);
  name += kInfix;
  name += stamp;
  // Counters 0 and 1 both give the plain name, so the first numbered one is "-2".
  if (counter >= 2) name += "-" + std::to_string(counter);
  name += suffix;
  return name;
}

bool in_family(const std::filesystem::path& config_file, const std::filesystem::path& entry_name,
               std::string_view suffix) {
  const std::optional<std::string> name = exact_text(entry_name);
  if (!name) return false;
  const std::string prefix = file_name_or_default(config_file) + std::string(kInfix);
  // Only the two ends are compared; the stamp and counter between them are not checked, so any
  // text there is accepted.
  return name->size() >= prefix.size() + suffix.size() && name->starts_with(prefix) &&
         name->ends_with(suffix);
}

std::string temporary_name(const std::filesystem::path& target, std::uint32_t pid, WallTime now) {
  // From the ticks themselves: counting all nanoseconds since 1970 would
  // overflow after 2262.
  const std::int64_t ticks = now.time_since_epoch().count();
  // A tick is taken as 100 nanoseconds: 12,345,678 ticks leave 2,345,678 within the second,
  // written as 234567800.
  const long long sub_second = ticks < 0 ? 0 : ticks % 10'000'000 * 100;
  return "." + file_name_or_default(target) + std::string(kInfix) + std::to_string(pid) + "-" +
         std::to_string(sub_second) + std::string(kTemporarySuffix);
}

std::optional<std::uint32_t> temporary_writer(const std::filesystem::path& file,
                                              const std::filesystem::path& entry_name) {
  const std::optional<std::string> name = exact_text(entry_name);
  const std::string prefix = "." + file_name_or_default(file) + std::string(kInfix);
  if (!name || !name->starts_with(prefix) || !name->ends_with(kTemporarySuffix)) {
    return std::nullopt;
  }
  // The tail the temporary name adds: ".lumox-{pid}-{nanoseconds}".
  const std::string_view stem =
      std::string_view(*name).substr(0, name->size() - kTemporarySuffix.size());
  // The last infix is the one the temporary name added. In ".a.json.lumox-S.bak.lumox-12-500.tmp"
  // the first belongs to the backup's own name, and the tail is "12-500".
  const std::size_t infix = stem.rfind(kInfix);
  if (infix == std::string_view::npos) return std::nullopt;
  const std::string_view tail = stem.substr(infix + kInfix.size());
  const std::size_t dash = tail.find('-');
  // Ten digits are enough for the largest 32-bit pid, 4294967295, and the bound also keeps
  // std::stoull from throwing on a longer run. A dash at 0 fails too, as all_digits refuses empty
  // text.
  if (dash == std::string_view::npos || dash > 10 || !all_digits(tail.substr(0, dash)) ||
      !all_digits(tail.substr(dash + 1))) {
    return std::nullopt;
  }
  const unsigned long long pid = std::stoull(std::string(tail.substr(0, dash)));
  // Ten digits can still exceed 32 bits, as 9999999999 does; narrowing it would name some other
  // process.
  if (pid > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(pid);
}

}  // namespace keyloom::opencode
