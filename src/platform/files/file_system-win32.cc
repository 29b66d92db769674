// The real file system on Windows, on Win32 calls so that every failure keeps
// its GetLastError() code and the caller can put the system's text in its message.
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/file_reader.h"
#include "platform/files/file_status-win32.h"
#include "platform/files/file_system.h"
#include "platform/files/name_error.h"
#include "platform/files/path_rules.h"
#include "platform/files/read_error.h"
#include "platform/files/system_path-win32.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {
namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

WallTime to_time_point(const FILETIME& ft) {
  // FILETIME counts 100 ns ticks since 1601-01-01; the Unix epoch is 11644473600 s later.
  ULARGE_INTEGER ticks;
  ticks.LowPart = ft.dwLowDateTime;
  ticks.HighPart = ft.dwHighDateTime;
  using namespace std::chrono;
  return WallTime(WallTime::duration(static_cast<std::int64_t>(ticks.QuadPart))) -
         seconds(11644473600LL);
}

constexpr int kRenameRetries = 10;
constexpr DWORD kRenameRetryMs = 50;

// The MinGW headers hide the Windows 10 rename class and the Flags member
// behind a version test that can never hold, so both are spelt out here.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
struct RenameInfoEx {
  DWORD Flags;
  HANDLE RootDirectory;
  DWORD FileNameLength;
  WCHAR FileName[1];
};
static_assert(sizeof(RenameInfoEx) == sizeof(FILE_RENAME_INFO) &&
              offsetof(RenameInfoEx, FileName) == offsetof(FILE_RENAME_INFO, FileName));

// SetFileInformationByHandle's rename, with the target replaced even while
// it is open (its readers then hold a file that no longer has a name).
std::error_code rename_replacing_open_target(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::absolute(to, ec);
  if (ec) return ec;
  const std::wstring& name = target.native();
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  if (name_bytes > 32767 * sizeof(wchar_t))
    return {ERROR_FILENAME_EXCED_RANGE, std::system_category()};
  std::vector<unsigned char> buffer(sizeof(RenameInfoEx) + name_bytes);
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, name.data(), name_bytes);

  HANDLE h = ::CreateFileW(system_path(from).c_str(), DELETE | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  if (!::SetFileInformationByHandle(h, kFileRenameInfoEx, info,
                                    static_cast<DWORD>(buffer.size()))) {
    ec = last_error();
  }
  ::CloseHandle(h);
  return ec;
}

// The answers of systems and file systems that do not know the flags.
bool rename_unsupported(const std::error_code& ec) {
  switch (ec.value()) {
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return true;
    default:
      return false;
  }
}

// Names Windows cannot give a folder: the devices (CON, and CON.txt too,
// open the console wherever they stand) and names ending in a dot or a blank,
// which the system silently shortens. "." and ".." are steps, not names.
std::error_code usable_folder_name(std::wstring name) {
  if (name == L"." || name == L"..") return {};
  if (name.back() == L'.' || name.back() == L' ') return NameError::kTrailingDotOrBlank;
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (stem == device) return NameError::kReserved;
  }
  // COM1 to COM9 and LPT1 to LPT9, the superscript digits ¹ ² ³ as well.
  if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0)) {
    const wchar_t d = stem[3];
    if ((d >= L'1' && d <= L'9') || d == L'\u00b9' || d == L'\u00b2' || d == L'\u00b3')
      return NameError::kReserved;
  }
  return {};
}

class Win32WritableFile final : public WritableFile {
 public:
  explicit Win32WritableFile(HANDLE h) : h_(h) {}
  ~Win32WritableFile() override {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  Win32WritableFile(const Win32WritableFile&) = delete;
  Win32WritableFile& operator=(const Win32WritableFile&) = delete;

  std::error_code write(std::string_view bytes) override {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
      DWORD written = 0;
      if (!::WriteFile(h_, p, chunk, &written, nullptr)) return last_error();
      p += written;
      left -= written;
    }
    return {};
  }

  std::error_code sync() override {
    if (!::FlushFileBuffers(h_)) return last_error();
    return {};
  }

  std::error_code close() override {
    if (h_ == INVALID_HANDLE_VALUE) return {};
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(h)) return last_error();
    return {};
  }

 private:
  HANDLE h_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::error_code read(const std::filesystem::path& path, std::size_t max_bytes, std::string* out,
                       FileStatus* status) override {
    return read_whole_file(path, max_bytes, out, status);
  }

  std::error_code create_directories(const std::filesystem::path& dir) override {
    // The folders to make, deepest first: up to the first that exists.
    const std::wstring& text = dir.native();
    const std::size_t root = root_size(dir);
    std::vector<std::wstring> missing;
    std::size_t end = text.size();
    while (end > root && is_separator(text[end - 1])) --end;
    while (end > root) {
      const std::wstring prefix = text.substr(0, end);
      const DWORD attributes = ::GetFileAttributesW(system_path(prefix).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
          return {ERROR_ALREADY_EXISTS, std::system_category()};
        break;
      }
      std::size_t start = end;
      while (start > root && !is_separator(text[start - 1])) --start;
      if (std::error_code ec = usable_folder_name(text.substr(start, end - start))) return ec;
      missing.push_back(prefix);
      end = start;
      while (end > root && is_separator(text[end - 1])) --end;
    }
    // Top down; what this run made goes again when a later one fails.
    for (std::size_t i = missing.size(); i-- > 0;) {
      if (::CreateDirectoryW(system_path(missing[i]).c_str(), nullptr)) continue;
      std::error_code ec = last_error();
      const DWORD attributes = ::GetFileAttributesW(system_path(missing[i]).c_str());
      if (ec.value() == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        continue;  // made meanwhile by another process
      }
      for (std::size_t j = i + 1; j < missing.size(); ++j)
        ::RemoveDirectoryW(system_path(missing[j]).c_str());
      return ec;
    }
    return {};
  }

  std::error_code create_exclusive(const std::filesystem::path& path,
                                   std::unique_ptr<WritableFile>* out) override {
    // CREATE_NEW fails when any entry of that name exists. The file inherits the
    // ACL of the user's own configuration folder, which is private to the user.
    HANDLE h = ::CreateFileW(system_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    *out = std::make_unique<Win32WritableFile>(h);
    return {};
  }

  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    // A plain replace fails while anyone holds the target open, even a reader
    // that allows deletion. The POSIX-semantics rename does not: readers keep
    // the old content and the name points at the new file at once. Systems
    // and file systems without it (FAT, older Windows, some shares) get the
    // plain replace. A virus scanner or indexer that opened the file without
    // sharing deletion holds it only for a moment, hence the short retry.
    bool by_handle = true;
    for (int attempt = 0;; ++attempt) {
      std::error_code ec;
      if (by_handle) {
        ec = rename_replacing_open_target(from, to);
        if (ec && rename_unsupported(ec)) {
          by_handle = false;
          continue;
        }
      } else if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ec = last_error();
      }
      if (!ec) return {};
      const bool busy = ec.value() == ERROR_SHARING_VIOLATION ||
                        ec.value() == ERROR_ACCESS_DENIED || ec.value() == ERROR_LOCK_VIOLATION;
      if (!busy || attempt >= kRenameRetries) return ec;
      ::Sleep(kRenameRetryMs);
    }
  }

  std::error_code rename_no_replace(const std::filesystem::path& from,
                                    const std::filesystem::path& to) override {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), MOVEFILE_WRITE_THROUGH))
      return last_error();
    return {};
  }

  std::error_code remove(const std::filesystem::path& path) override {
    if (!::DeleteFileW(system_path(path).c_str())) return last_error();
    return {};
  }

  bool exists(const std::filesystem::path& path) override {
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows symbolic links, so a
    // dangling link counts as free; BACKUP_SEMANTICS lets directories open too.
    HANDLE h = ::CreateFileW(system_path(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
  }

  std::error_code list_directory(const std::filesystem::path& dir,
                                 std::vector<DirEntry>* out) override {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(system_path((dir / L"*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return last_error();
    std::vector<DirEntry> entries;
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      // The find data describes the entry itself, a link's own time included.
      entries.push_back(DirEntry{dir / name, to_time_point(data.ftLastWriteTime)});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    *out = std::move(entries);
    return {};
  }

  // Windows has no atomic swap of two names: the caller re-checks the
  // file's identity just before its rename instead.
  std::error_code exchange(const std::filesystem::path&, const std::filesystem::path&) override {
    return std::make_error_code(std::errc::not_supported);
  }

  std::error_code status(const std::filesystem::path& path, FileStatus* out) override {
    // The entry itself: a symbolic link (a reparse point) is opened, not followed.
    HANDLE h = ::CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    std::error_code ec = win32_file_status(h, out);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!ec && ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      out->kind = FileStatus::Kind::kSymlink;
    }
    ::CloseHandle(h);
    return ec;
  }

  std::error_code read_link(const std::filesystem::path& path,
                            std::filesystem::path* out) override {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return ec;
    *out = std::move(target);
    return {};
  }

  std::error_code final_path(const std::filesystem::path& path,
                             std::filesystem::path* out) override {
    HANDLE h = ::CreateFileW(system_path(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    // The longest path there is: one call, whatever the system answers
    // about sizes when a buffer is short.
    std::wstring name(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const bool fits = n > 0 && n < name.size();
    std::error_code ec = fits ? std::error_code{} : last_error();
    if (n >= name.size()) ec = {ERROR_FILENAME_EXCED_RANGE, std::system_category()};
    ::CloseHandle(h);
    if (ec) return ec;
    name.resize(n);
    // The answer is in the device form: \\?\C:\... or \\?\UNC\server\share\...
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      name.replace(0, 8, L"\\\\");
    } else if (name.rfind(L"\\\\?\\", 0) == 0 && name.size() >= 6 && name[5] == L':') {
      name.erase(0, 4);
    }
    *out = std::filesystem::path(std::move(name));
    return {};
  }
};

}  // namespace

bool is_name_too_long(const std::error_code& ec) {
  return ec == std::errc::filename_too_long ||
         (ec.category() == std::system_category() && ec.value() == ERROR_FILENAME_EXCED_RANGE);
}

bool is_not_found(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory ||
         (ec.category() == std::system_category() &&
          (ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND));
}

bool is_disk_full(const std::error_code& ec) {
  return ec == std::errc::no_space_on_device ||
         (ec.category() == std::system_category() &&
          (ec.value() == ERROR_DISK_FULL || ec.value() == ERROR_HANDLE_DISK_FULL));
}

bool is_read_only(const std::error_code& ec) {
  return ec == std::errc::read_only_file_system ||
         (ec.category() == std::system_category() && ec.value() == ERROR_WRITE_PROTECT);
}

// The run-time's own text for system errors is in the legacy code page and
// ends in a line break; the system's wide text is converted instead.
std::string error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category())
    return win32::error_text(static_cast<unsigned long>(ec.value()));
  return ec.message();
}

bool is_already_exists(const std::error_code& ec) {
  return ec == std::errc::file_exists ||
         (ec.category() == std::system_category() &&
          (ec.value() == ERROR_ALREADY_EXISTS || ec.value() == ERROR_FILE_EXISTS));
}

FileSystem& real_file_system() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace keyloom
