/*
 * Builds the ordered list of paths where a program may be, without touching the disk; callers
 * probe them in turn and fall back to the last, so the list must not be empty.
 */
#include "cli/sibling_path.h"

#include "platform/files/utf8_path.h"

namespace keyloom::cli {

std::vector<std::filesystem::path> sibling_candidates(const std::filesystem::path& own_dir,
                                                      std::string_view file_name,
                                                      SiblingLayout layout) {
  const std::filesystem::path name = path_from_utf8(file_name);
  // "/usr/bin/" names the same directory as "/usr/bin".
  const std::filesystem::path dir = own_dir.has_filename() ? own_dir : own_dir.parent_path();
  if (layout == SiblingLayout::kBesideOnly) return {dir / name};
  // From "/usr/bin", "tool" gives "/usr/libexec/keyloom/tool", then "/usr/bin/tool".
  return {dir.parent_path() / "libexec" / "keyloom" / name, dir / name};
}

}  // namespace keyloom::cli
