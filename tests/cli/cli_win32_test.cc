// keyloom-cli.exe started with a wide command line, as Windows starts it:
// arguments with Chinese text and blanks arrive whole in every legacy code
// page (CTest runs this program once more with code page 936), messages are
// UTF-8, and nothing crashes on odd path forms.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/wide_text-win32.h"
#include "test_system.h"

namespace {

namespace fs = std::filesystem;
using keyloom::win32::to_utf8;
using keyloom::win32::to_wide;

struct Outcome {
  DWORD status = 0;
  std::string out;
  std::string err;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool is_utf8(const std::string& text) {
  return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// A well-formed key and signature (of another file), so that verify gets as
// far as reading the file; made with minisign, the secret key thrown away.
const wchar_t* const kPubkey =
    L"dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTk0RjkzMTAzODExMjM1RgpSV1JmSXhFNEVKTlA2Y"
    L"UxjZ0hjbDY0L3doVnVUNE1OdTFYcEw0bUFxM083MHRhYnNQYWd1VjI0aAo=";
const wchar_t* const kSignature =
    L"dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSZkl4RTRFSk5QNlpCZ"
    L"2N6VkwrMXhSVUwyODgybkgvOFk0akU5RkI0SUlzUXB1N29VV3VLY1dXMjdyVXpQNkQ4N25XTXpqd0YzcGk2ZzkxSHMvYU"
    L"tQNlNjVDNIMlJHYWdFPQp0cnVzdGVkIGNvbW1lbnQ6IHZlcnNpb246MC4xLjYKSDMvNmhKNzhkRnF4LzlIai94MjVNd0R"
    L"NZVRqN0tVNDNScENPUzlrS0lyNlBkbmlLOUNFR3gySGJFU3J6TnpxUzlsSkdCbVZwY3hZakZodjZuV3NPQkE9PQo=";

// The programs are built into the folder of this one.
std::wstring program_path(const std::wstring& name) {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

class WideCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / (L"keyloom-cli-" + std::to_wstring(::GetCurrentProcessId()) +
                                        L"-" + std::to_wstring(::GetTickCount64()));
    fs::create_directories(dir_ / "xdg" / "opencode");
    env_.set("XDG_CONFIG_HOME", keyloom::test_support::path_utf8(dir_ / "xdg"));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // keyloom-cli.exe is built into the folder of this program.
  static std::wstring cli_path() { return program_path(L"keyloom-cli.exe"); }

  Outcome run(const std::vector<std::wstring>& args, const std::string& input = "") {
    std::wstring line = L"\"" + cli_path() + L"\"";
    for (const auto& a : args) keyloom::win32::append_quoted_argument(&line, a);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Fresh files for every run: a file of the run before may still be open.
    ++runs_;
    const fs::path out = dir_ / ("out-" + std::to_string(runs_) + ".txt");
    const fs::path err = dir_ / ("err-" + std::to_string(runs_) + ".txt");
    const fs::path in = dir_ / ("in-" + std::to_string(runs_) + ".txt");
    std::ofstream(in, std::ios::binary) << input;
    HANDLE files[3] = {::CreateFileW(in.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                     OPEN_EXISTING, 0, nullptr),
                       ::CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, 0, nullptr),
                       ::CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, 0, nullptr)};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = files[0];
    si.hStdOutput = files[1];
    si.hStdError = files[2];
    for (HANDLE h : files) EXPECT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
    PROCESS_INFORMATION pi{};
    Outcome r;
    r.status = 1000;
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                         nullptr, &si, &pi)) {
      ::WaitForSingleObject(pi.hProcess, 60000);
      ::GetExitCodeProcess(pi.hProcess, &r.status);
      ::CloseHandle(pi.hThread);
      ::CloseHandle(pi.hProcess);
    }
    for (HANDLE h : files) ::CloseHandle(h);
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
  }

  fs::path dir_;
  keyloom::test_support::ScopedEnv env_;
  int runs_ = 0;
};

TEST_F(WideCommandLine, RestoreTakesABackupNameWithChineseTextAndABlank) {
  // Wine keeps non-ASCII file names only when its Unix locale exists.
  if (::GetACP() == 936)
    GTEST_SKIP() << "Chinese file names need an installed zh_CN locale under Wine";
  const std::wstring name = L"opencode.json.lumox-\u5B89\u88C5 1.bak";
  std::ofstream(dir_ / "xdg" / "opencode" / "opencode.json", std::ios::binary) << "{\"a\": 1}\n";
  std::ofstream(dir_ / "xdg" / "opencode" / name, std::ios::binary) << "{\"b\": 2}\n";
  Outcome r = run({L"restore", name});
  ASSERT_EQ(r.status, 0u) << r.err;
  EXPECT_NE(r.out.find("已用 " + to_utf8(name) + " 恢复配置文件。"), std::string::npos) << r.out;
  EXPECT_EQ(read_all(dir_ / "xdg" / "opencode" / "opencode.json"), "{\"b\": 2}\n");

  // The same by its full path, as Explorer's "copy as path" gives it.
  const fs::path second = dir_ / "xdg" / "opencode" / L"opencode.json.lumox-\u5907\u4EFD 2.bak";
  std::ofstream(second, std::ios::binary) << "{\"c\": 3}\n";
  r = run({L"restore", second.wstring()});
  ASSERT_EQ(r.status, 0u) << r.err;
  EXPECT_EQ(read_all(dir_ / "xdg" / "opencode" / "opencode.json"), "{\"c\": 3}\n");
}

TEST_F(WideCommandLine, VerifyNamesTheFileItCannotReadInUtf8) {
  struct Case {
    std::wstring path;
  };
  const Case cases[] = {
      {L"C:\\\u5B89\u88C5\\setup.exe"},
      {(dir_ / L"\u5B89\u88C5 \u76EE\u5F55" / L"setup.exe").wstring()},
      {L"C:missing \u5B89\u88C5.exe"},                        // drive-relative
      {L"\\\\no-such-host\\share\\\u5B89\u88C5\\setup.exe"},  // UNC
      {L"\U0001F511.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.path));
    Outcome r = run({L"update", L"verify", L"--pubkey", kPubkey, L"--signature", kSignature,
                     L"--version", L"0.1.6", c.path});
    EXPECT_EQ(r.status, 1u) << r.err;
    EXPECT_TRUE(is_utf8(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind("读取 " + to_utf8(c.path) + " 失败：", 0), 0u) << r.err;
    // Standard error is in text mode (CR LF); the system's text adds none.
    EXPECT_EQ(r.err.find("\r\r"), std::string::npos) << r.err;
  }
}

// Paths lead into the configuration folder or are refused, whatever their
// form; a plain name must be one of the family.
TEST_F(WideCommandLine, RestoreRefusesOtherPathForms) {
  const std::string folder = to_utf8((dir_ / "xdg" / "opencode").wstring());
  struct Case {
    std::wstring name;
    bool is_path;
  };
  const Case cases[] = {
      {L"\\\\server\\share\\opencode.json.lumox-1.bak", true},  // UNC
      {L"..\\opencode.json.lumox-\u5B89\u88C5.bak", true},      // relative, outside
      {L"C:\\\u5B89\u88C5\\opencode.json.lumox-1.bak", true},   // another folder
      {L"C:opencode.json.lumox-1.bak", false},                  // drive-relative
      {L"opencode.json.lumox-\u5B89\u88C5.txt", false},         // not of the family
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    Outcome r = run({L"restore", c.name});
    EXPECT_EQ(r.status, 1u);
    const std::string expected =
        c.is_path
            ? "只能恢复配置文件夹里的备份：" + to_utf8(c.name) + " 不在 " + folder +
                  " 里（keyloom-cli backups 列出可以恢复的备份）\r\n"
            : "没有这个备份：" + to_utf8(c.name) + "（keyloom-cli backups 列出可以恢复的备份）\r\n";
    EXPECT_EQ(r.err, expected);
  }
}

TEST_F(WideCommandLine, UnknownWordsAndVersionStayUsageAndText) {
  Outcome version = run({L"--version"});
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.out.rfind("keyloom-cli ", 0), 0u) << version.out;
  Outcome unknown = run({L"\u5B89\u88C5"});
  EXPECT_EQ(unknown.status, 2u);
  EXPECT_TRUE(is_utf8(unknown.err));
  EXPECT_NE(unknown.err.find("不认识的子命令"), std::string::npos) << unknown.err;
}

// Each shipped program carries its version, the icon and a manifest, and
// ships without debug sections, its symbols in NAME.exe.debug beside it.
TEST(ProgramFiles, CarryResourcesAndShipStripped) {
  for (const wchar_t* name :
       {L"keyloom-cli.exe", L"keyloom-cli-update.exe", L"keyloom-cli-check.exe"}) {
    const std::wstring path = program_path(name);
    SCOPED_TRACE(to_utf8(name));
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << ::GetLastError();
    HRSRC manifest = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const std::string text(
        static_cast<const char*>(::LockResource(::LoadResource(module, manifest))),
        ::SizeofResource(module, manifest));
    for (const char* wanted :
         {">true</longPathAware>", ">UTF-8</activeCodePage>", "level=\"asInvoker\"",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
      EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
    }
    EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14)), nullptr)
        << "icon group 32512";
    HRSRC version = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    ASSERT_NE(version, nullptr);
    const std::string info(
        static_cast<const char*>(::LockResource(::LoadResource(module, version))),
        ::SizeofResource(module, version));
    const std::wstring file_version = to_wide(KEYLOOM_VERSION_TEXT);
    const std::string wide_version(reinterpret_cast<const char*>(file_version.data()),
                                   file_version.size() * sizeof(wchar_t));
    EXPECT_NE(info.find(wide_version), std::string::npos) << "FileVersion " KEYLOOM_VERSION_TEXT;
    ::FreeLibrary(module);

    // No symbol table and no debug sections in the file itself.
    const std::string bytes = read_all(fs::path(path));
    ASSERT_GT(bytes.size(), 0x40u);
    const auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      std::memcpy(&v, bytes.data() + at, 4);
      return v;
    };
    const std::size_t pe = u32(0x3c);
    ASSERT_EQ(bytes.compare(pe, 4, std::string("PE\0\0", 4)), 0);
    EXPECT_EQ(u32(pe + 4 + 12), 0u) << "NumberOfSymbols";
    // Section names longer than eight characters ("/4") stand in the string
    // table after the (empty) symbol table.
    const std::size_t strings = u32(pe + 4 + 8) + std::size_t{18} * u32(pe + 4 + 12);
    const std::size_t sections = static_cast<unsigned char>(bytes[pe + 6]) |
                                 (static_cast<unsigned char>(bytes[pe + 7]) << 8);
    const std::size_t optional = static_cast<unsigned char>(bytes[pe + 20]) |
                                 (static_cast<unsigned char>(bytes[pe + 21]) << 8);
    for (std::size_t i = 0; i < sections; ++i) {
      std::string section = bytes.substr(pe + 24 + optional + 40 * i, 8);
      section = section.substr(0, section.find('\0'));
      if (!section.empty() && section[0] == '/') {
        const std::size_t at = strings + std::stoul(section.substr(1));
        section = bytes.substr(at, bytes.find('\0', at) - at);
      }
      EXPECT_NE(section.rfind(".debug", 0), 0u) << section;
    }
    EXPECT_TRUE(fs::exists(fs::path(path + L".debug")));
  }
}

// A configuration path of 300 characters, past MAX_PATH: written, read back,
// backed up and restored.
TEST_F(WideCommandLine, AConfigurationPathBeyondMaxPathWorks) {
  fs::path deep = dir_ / "long";
  while (deep.native().size() < 280) deep /= std::wstring(40, L'x');
  env_.set("XDG_CONFIG_HOME", keyloom::test_support::path_utf8(deep));
  const fs::path file = deep / "opencode" / "opencode.json";
  ASSERT_GE(file.native().size(), 300u);
  const std::string key = std::string(KEYLOOM_KEY_PREFIX_TEXT) + "long-path-key";
  Outcome first = run({L"apply"}, "gemini=" + key + "\n");
  ASSERT_EQ(first.status, 0u) << first.err;
  Outcome second = run({L"apply"}, "gemini=" + key + "-2\n");
  ASSERT_EQ(second.status, 0u) << second.err;
  Outcome backups = run({L"backups", L"--json"});
  ASSERT_EQ(backups.status, 0u) << backups.err;
  const std::size_t at = backups.out.find("opencode.json.lumox-");
  ASSERT_NE(at, std::string::npos) << backups.out;
  const std::string name = backups.out.substr(at, backups.out.find('"', at) - at);
  Outcome restored = run({L"restore", (deep / "opencode" / to_wide(name)).wstring()});
  ASSERT_EQ(restored.status, 0u) << restored.err;
  Outcome status = run({L"status", L"--show-keys"});
  EXPECT_NE(status.out.find("已保存 " + key + "\r\n"), std::string::npos) << status.out;
}

}  // namespace
