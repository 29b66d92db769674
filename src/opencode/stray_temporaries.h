// Temporary files left behind by a Keyloom that was killed while writing:
// they may hold a full key, and no later run would otherwise remove them.
#pragma once

#include <chrono>
#include <filesystem>

#include "opencode/engine.h"

namespace keyloom::opencode {

// A temporary file lives for one write (create, write, sync, rename: well
// under a second, minutes on the slowest disk), so one last written longer
// ago than this belongs to no Keyloom still running, whatever runs under the
// pid in its name now (pids are reused).
inline constexpr std::chrono::minutes kStrayAge{15};

// Deletes the temporary files of Keyloom's naming for `file` (and for its
// backups and kept copies) in its folder whose writer is gone: no process
// of the pid in the name runs, or the file is older than kStrayAge. Should
// a writer that could not be seen (another pid namespace) or was stopped
// that long still resume, its rename fails and it reports the write as
// failed: the file it meant to replace is untouched. Never fails: what
// cannot be listed or deleted stays.
void remove_stray_temporaries(const Context& ctx, const std::filesystem::path& file);

}  // namespace keyloom::opencode
