/*
 * Answers from the text of the paths alone, without asking the file system.
 */
#include "platform/files/path_rules.h"

namespace keyloom {

bool is_absolute_path(const std::filesystem::path& p) {
  return !p.native().empty() && p.native().front() == '/';
}

// For "//a" this is still 1, as only the first slash counts.
std::size_t root_size(const std::filesystem::path& p) { return is_absolute_path(p) ? 1 : 0; }

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native();
}

}  // namespace keyloom
