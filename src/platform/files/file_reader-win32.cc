/*
 * Opens, reads and closes the file behind a FileReader through a Win32 handle. open() stores the
 * new handle before checking it, so a refused file is still closed by the destructor or the next
 * open(). It also fills status_, from which read_all() sizes its string, so open() has to succeed
 * before anything is read.
 */
#include <windows.h>

#include <algorithm>

#include "platform/files/file_reader.h"
#include "platform/files/file_status-win32.h"
#include "platform/files/read_error.h"
#include "platform/files/system_path-win32.h"

namespace keyloom {
namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

FileReader::~FileReader() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
}

std::error_code FileReader::open(const std::filesystem::path& path) {
  HANDLE h = ::CreateFileW(system_path(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(h);
  // Pipes, consoles and other devices are refused before anything is read.
  if (::GetFileType(h) != FILE_TYPE_DISK) return ReadError::kDevice;
  if (std::error_code ec = win32_file_status(h, &status_)) return ec;
  if (status_.kind == FileStatus::Kind::kDirectory) {
    return {static_cast<int>(ERROR_ACCESS_DENIED), std::system_category()};
  }
  return {};
}

std::error_code FileReader::read(char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  DWORD n = 0;
  // ReadFile takes a 32-bit length: a 4 GiB request would wrap to 0 and look like the end of the
  // file. read_all() loops, so a shorter read is fine.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(as_handle(handle_), buffer, want, &n, nullptr)) return last_error();
  *got = n;
  return {};
}

}  // namespace keyloom
