#include <windows.h>
// After windows.h.
#include <sddl.h>

#include <string>

#include "platform/files/private_directory.h"

namespace keyloom {
namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The current user's SID as text ("S-1-5-21-...").
std::error_code user_sid(std::wstring* out) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return last_error();
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  std::error_code ec;
  LPWSTR text = nullptr;
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
      !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    ec = last_error();
  } else {
    *out = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return ec;
}

}  // namespace

std::error_code create_private_directory(const std::filesystem::path& dir) {
  std::wstring sid;
  if (std::error_code ec = user_sid(&sid)) return ec;
  // P: the parent's entries are not inherited; OICI: files and folders made
  // inside get the same single entry; FA: full access.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return last_error();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  std::error_code ec;
  if (!::CreateDirectoryW(dir.c_str(), &attributes)) ec = last_error();
  ::LocalFree(descriptor);
  return ec;
}

}  // namespace keyloom
