// The one home of Windows text conversion: system error texts in UTF-8
// whatever the legacy code page, and UTF-8 paths and arguments kept whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/files/file_system.h"
#include "platform/files/utf8_path.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {
namespace {

bool is_utf8(const std::string& text) {
  return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

bool has_non_ascii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return true;
  }
  return false;
}

// CTest runs this program with a Chinese locale, so that the legacy code page
// is 936 as on Chinese Windows and the system's texts are Chinese.
TEST(Win32ErrorText, IsUtf8WithoutTheLineBreakInEveryCodePage) {
  for (DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND},
                     DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_DISK_FULL}}) {
    SCOPED_TRACE(code);
    const std::string through_engine =
        error_text(std::error_code(static_cast<int>(code), std::system_category()));
    EXPECT_EQ(through_engine, win32::error_text(code));
    EXPECT_TRUE(is_utf8(through_engine)) << "code page " << ::GetACP();
    ASSERT_FALSE(through_engine.empty());
    EXPECT_NE(through_engine.back(), '\n');
    EXPECT_NE(through_engine.back(), '\r');
    EXPECT_NE(through_engine.back(), ' ');
    if (::GetACP() == 936) {
      EXPECT_TRUE(has_non_ascii(through_engine)) << through_engine;
    }
  }
  // Other categories keep the run-time's own text.
  EXPECT_EQ(error_text(std::make_error_code(std::errc::no_space_on_device)),
            std::make_error_code(std::errc::no_space_on_device).message());
}

TEST(Win32ErrorText, UnknownCodeNamesTheNumber) {
  EXPECT_EQ(win32::error_text(0x2000FFFF), "error 536936447");
}

TEST(Win32Text, ConvertsBothWaysAndReplacesWhatDoesNotDecode) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"C:\\安装\\setup.exe", L"C:\\\u5B89\u88C5\\setup.exe"},
      {"\\\\server\\share\\备份 1", L"\\\\server\\share\\\u5907\u4EFD 1"},
      {"\xF0\x9F\x94\x91 key", L"\U0001F511 key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::to_wide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(win32::to_utf8(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(path_from_utf8(c.utf8).native(), c.wide) << c.utf8;
  }
  EXPECT_EQ(win32::to_wide("a\xFF"
                           "b"),
            L"a\uFFFDb");
  EXPECT_EQ(win32::to_utf8(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(path_from_utf8("\xC3").native(), L"\uFFFD");  // never throws
}

}  // namespace
}  // namespace keyloom
