// A POSIX stat record as the platform layer's FileStatus, for the file
// system and the file reader alike.
#pragma once

#include <sys/stat.h>

#include "platform/files/file_system.h"

namespace keyloom {

inline FileStatus posix_file_status(const struct stat& st) {
  FileStatus out;
  out.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::kFile
             : S_ISDIR(st.st_mode) ? FileStatus::Kind::kDirectory
             : S_ISLNK(st.st_mode) ? FileStatus::Kind::kSymlink
                                   : FileStatus::Kind::kOther;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  out.mtime_s = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  out.mtime_ns = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  out.links = static_cast<std::uint64_t>(st.st_nlink);
  out.owner = static_cast<std::uint32_t>(st.st_uid);
  return out;
}

}  // namespace keyloom
