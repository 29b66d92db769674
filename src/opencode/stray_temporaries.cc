#include "opencode/stray_temporaries.h"

#include <optional>
#include <vector>

#include "opencode/lumox_names.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

void remove_stray_temporaries(const Context& ctx, const std::filesystem::path& file) {
  std::vector<DirEntry> entries;
  if (ctx.fs.list_directory(file.parent_path(), &entries)) return;
  const auto now = ctx.env.now();
  for (const DirEntry& e : entries) {
    const std::optional<std::uint32_t> writer = temporary_writer(file, e.path.filename());
    if (!writer) continue;
    // This process has no write in flight while it tidies up: a file under
    // its own pid is another's that ran before under the same id.
    const bool gone = *writer == ctx.env.process_id() || !ctx.env.process_running(*writer);
    if (gone || e.mtime + kStrayAge < now) (void)ctx.fs.remove(e.path);
  }
}

}  // namespace keyloom::opencode
