// An open handle's file information as the platform layer's FileStatus, for
// the file system and the file reader alike.
#pragma once

#include <windows.h>

#include <system_error>

#include "platform/files/file_system.h"

namespace keyloom {

inline std::error_code win32_file_status(HANDLE h, FileStatus* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    return {static_cast<int>(::GetLastError()), std::system_category()};
  }
  FileStatus st;
  st.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileStatus::Kind::kDirectory
                                                               : FileStatus::Kind::kFile;
  st.device = info.dwVolumeSerialNumber;
  st.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  st.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // 100 ns ticks since 1601-01-01; the Unix epoch is 11644473600 s later.
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  st.mtime_s = ticks / 10000000 - 11644473600LL;
  st.mtime_ns = static_cast<std::uint32_t>(ticks % 10000000) * 100;
  st.links = info.nNumberOfLinks;
  *out = st;
  return {};
}

}  // namespace keyloom
