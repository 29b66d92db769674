#include <windows.h>

#include <cwctype>
#include <string>

#include "platform/files/path_rules.h"

namespace keyloom {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::size_t root_size(const std::filesystem::path& p) {
  const std::wstring& s = p.native();
  const auto through_separator = [&](std::size_t i) { return i < s.size() ? i + 1 : i; };
  // C:\ and C:/: a drive and its root.
  if (s.size() >= 3 && is_drive_letter(s[0]) && s[1] == L':' && is_separator(s[2])) return 3;
  if (s.size() < 3 || !is_separator(s[0]) || !is_separator(s[1])) return 0;
  // \\?\ and \\.\: the device forms, absolute by construction; their root is
  // the drive's (\\?\C:\) or the share's (\\?\UNC\server\share\) after them.
  std::size_t i = 2;
  if ((s[2] == L'?' || s[2] == L'.') && s.size() >= 4 && is_separator(s[3])) {
    i = 4;
    if (s.size() >= i + 3 && is_drive_letter(s[i]) && s[i + 1] == L':' && is_separator(s[i + 2]))
      return i + 3;
    if (s.compare(i, 4, L"UNC\\") != 0) {
      while (i < s.size() && !is_separator(s[i])) ++i;
      return through_separator(i);
    }
    i += 4;
  }
  // \\server\share: a server name, a separator, a share name.
  const std::size_t server = i;
  while (i < s.size() && !is_separator(s[i])) ++i;
  if (i == server || i == s.size()) return 0;
  const std::size_t share = ++i;
  while (i < s.size() && !is_separator(s[i])) ++i;
  if (i == share) return 0;
  return through_separator(i);
}

bool is_absolute_path(const std::filesystem::path& p) { return root_size(p) > 0; }

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::wstring& x = a.native();
  const std::wstring& y = b.native();
  if (x.size() != y.size()) return false;
  if (x.empty()) return true;
  // A root's separator: "\" and "/" are the same root.
  if (is_separator(x[0]) && x.size() == 1) return is_separator(y[0]);
  // The ordinal comparison ignoring case is the one NTFS uses for names.
  return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace keyloom
