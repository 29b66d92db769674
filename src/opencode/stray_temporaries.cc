#include "opencode/stray_temporaries.h"

#include <vector>

#include "opencode/lumox_names.h"
#include "platform/file_system.h"

namespace keyloom::opencode {

void remove_stray_temporaries(const Context& ctx, const std::filesystem::path& file) {
  std::vector<DirEntry> entries;
  if (ctx.fs.list_directory(file.parent_path(), &entries)) return;
  const auto now = ctx.env.now();
  for (const DirEntry& e : entries) {
    if (is_temporary_of(file, e.path.filename()) && e.mtime + kStrayAge < now) {
      (void)ctx.fs.remove(e.path);
    }
  }
}

}  // namespace keyloom::opencode
