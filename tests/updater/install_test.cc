/*
 * Checks the whole way an update payload takes: its first bytes decide its kind, a ZIP is unpacked
 * to the one installer it holds, and the result is started directly, through msiexec, or by a
 * package tool. Payloads are built in memory, so make_zip and short signature strings stand in for
 * real installers. Most install tests call install_update with a request from request_in or
 * deb_request, whose hooks record the start or the tool run in a Launch or PackageRun instead of
 * performing it; leaving a hook unset exercises the real platform layer. Each test works in its
 * own temporary directory, and what is left there afterwards is as much the subject as the
 * returned status.
 */
#include "updater/install.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <aclapi.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/processes/installer_launch.h"
#include "platform/processes/run_program.h"
#include "test_support.h"
#include "updater/install_files.h"
#include "updater/install_kind.h"

namespace keyloom::updater {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The name must not be empty, since make_zip looks at its last character. Order is kept, which
// matters to tests that want a good entry placed before a bad one.
struct Entry {
  std::string name;
  std::string content;  // ignored for directories (names ending in "/")
};

// A ZIP archive built in memory by libzip, entries stored in the given order.
std::string make_zip(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty growable buffer: libzip writes the finished archive into it when the archive is
  // closed.
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  EXPECT_NE(za, nullptr);
  // zip_close gives up the archive's reference to the source. The extra reference taken here keeps
  // the buffer alive so that the bytes can be read back below, and the zip_source_free at the end
  // releases it.
  zip_source_keep(src);
  for (const Entry& e : entries) {
    if (e.name.back() == '/') {
      EXPECT_GE(zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << e.name;
      continue;
    }
    // The final 0 tells libzip not to free the data. It is not copied either and is read only in
    // zip_close, so the entries must stay alive until then; the caller's vector does.
    zip_source_t* data = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    EXPECT_GE(zip_file_add(za, e.name.c_str(), data, ZIP_FL_ENC_UTF_8), 0) << e.name;
  }
  EXPECT_EQ(zip_close(za), 0);
  // The size is known only now, after zip_close has written the central directory.
  zip_stat_t st;
  zip_source_stat(src, &st);
  std::string out(st.size, '\0');
  zip_source_open(src);
  zip_source_read(src, out.data(), st.size);
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&error);
  return out;
}

// What the launch hook was given. The count tells "never started" from "started with empty
// values", so failure tests check it rather than the other fields.
struct Launch {
  fs::path program;
  std::vector<std::string> args;
  std::string joined;
  int calls = 0;
};

#ifdef _WIN32
bool under_wine() {
  // Wine's ntdll exports this function and the one of Windows does not, so the lookup alone
  // answers the question.
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A protected DACL with one entry, full access for the user running the test.
void expect_only_the_user(const fs::path& dir) {
  // The DACL and the entry read from it point into the descriptor, which is why the descriptor is
  // freed only after the last comparison.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  // Protected means that entries of the parent folder are not inherited; without it, a wider ACL
  // on the temporary folder could add to the single entry.
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  // A null DACL grants everyone full access, the opposite of an empty one, so it has to be ruled
  // out before the entries are counted.
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(::GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  // Masked first, so the check is that every bit of full access is present, not just some of them.
  EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  // Holds the TOKEN_USER and, behind it, the SID its pointer refers to. A SID takes at most 68
  // bytes, so 256 are enough, and the buffer must outlive the EqualSid call.
  char buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  ::CloseHandle(token);
  EXPECT_TRUE(::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid));
  ::LocalFree(descriptor);
}
#endif

// A request with the default mode and restart, which the tests below see as a passive install that
// restarts the program. With a null seen the launch hook stays unset and the real start is used.
// Otherwise the hook keeps the pointer, so the Launch must outlive the request.
InstallRequest request_in(const fs::path& temp, Launch* seen) {
  InstallRequest r;
  r.product_name = "Keyloom";
  r.version = "0.1.6";
  // One argument with a blank, which needs quotes on a command line, and one that passes
  // unchanged.
  r.program_args = {"C:\\My Files\\a.json", "-x=y"};
  r.system_root = "C:\\Windows";
  r.temp_dir = temp;
  if (seen != nullptr) {
    r.launch = [seen](const fs::path& p, const std::vector<std::string>& a, const std::string& j) {
      seen->program = p;
      seen->args = a;
      seen->joined = j;
      ++seen->calls;
      return OkStatus();
    };
  }
  return r;
}

// Direct children only, in no particular order, so callers use it for emptiness and counts.
std::vector<fs::path> entries_of(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

// The signature alone decides, without a file name. A prefix of a signature is refused, as is the
// right text in the wrong case.
TEST(InstallKind, TellsKindsByFirstBytes) {
  using namespace std::string_literals;
  // The cases use the s suffix because a plain literal would end at its first zero byte:
  // "MZ\x90\x00"s keeps all four bytes.
  struct Case {
    std::string bytes;
    const char* kind;
  };
  for (const Case& c : std::vector<Case>{
           {"PK\x03\x04rest"s, "zip"},
           {"PK\x05\x06"s, "zip"},
           {"PK\x07\x08"s, "zip"},
           {"PK00PK\x03\x04"s, "zip"},
           {"MZ"s, "nsis"},
           {"MZ\x90\x00"s, "nsis"},
           {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s, "msi"},
           {"PK\x03"s, "refused"},  // too short for a ZIP signature
           {"PK00PK\x05\x06"s, "refused"},
           {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"s, "refused"},
           {"M"s, "refused"},
           {""s, "refused"},
           {"#!/bin/sh\n"s, "refused"},
           {"mz"s, "refused"},
           {"!<arch>\ndebian-binary   1766000000"s, "deb"},
           {"!<arch>\ndebian-binar"s, "refused"},    // cut short
           {"!<arch>\ncontrol.tar.xz"s, "refused"},  // an ar archive, but no package
       }) {
    auto k = detect_installer_kind(c.bytes);
    // The last branch takes whatever is left, so a kind added to InstallerKind would show up here
    // as "msi" until it gets its own branch.
    std::string got = !k                           ? "refused"
                      : *k == InstallerKind::kZip  ? "zip"
                      : *k == InstallerKind::kNsis ? "nsis"
                      : *k == InstallerKind::kDeb  ? "deb"
                                                   : "msi";
    // Printed as base64 because most signatures are not readable text.
    EXPECT_EQ(got, c.kind) << testing::base64_encode(c.bytes);
    if (!k) {
      EXPECT_EQ(k.error(), "invalid updater binary format");
    }
  }
}

TEST(InstallFiles, EntryNamesThatLeaveTheDirectoryAreUnsafe) {
  // Dots are harmless as part of a longer name, as in "a..b.exe" or "..a", and both slashes
  // separate folders. Only a component that amounts to ".." climbs.
  for (const char* name : {"installer.exe", "sub/installer.exe", "sub\\installer.exe", "sub/",
                           "a..b.exe", "..a/x.exe", ".hidden/x.exe"}) {
    EXPECT_TRUE(is_safe_entry_name(name)) << name;
  }
  // Also refused are names that do not climb but still leave the directory or the plain file:
  // absolute paths, drive letters with or without a slash, a stream after a colon, and the empty
  // name. "sub/.." stays inside and is refused all the same.
  for (const char* name : {"../evil.exe", "/etc/evil.exe", "\\evil.exe", "C:/evil.exe",
                           "c:evil.exe", "sub/../../evil.exe", "sub\\..\\..\\evil.exe", "..",
                           "sub/..", "a/.../b.exe", "a/.. /b.exe", "evil.exe:stream", ""}) {
    // "..." and ".. " name ".." on Windows, which drops trailing dots and blanks.
    EXPECT_FALSE(is_safe_entry_name(name)) << name;
  }
}

TEST(InstallFiles, RefusesArchivesWithClimbingEntriesAndWritesNothing) {
  for (const char* bad : {"../evil.exe", "/abs/evil.exe", "sub/../../evil.exe",
                          "sub\\..\\..\\evil.exe", "C:/evil.exe"}) {
    TempDir outer;
    fs::path dir = outer.path() / "extract";
    fs::create_directory(dir);
    // The good entry comes first on purpose: if names were checked one at a time while unpacking,
    // installer.exe would already be on disk when the bad one is met, and the directory would not
    // be empty.
    std::string zip = make_zip({{"installer.exe", "ok"}, {bad, "evil"}});
    auto r = extract_installer(zip, dir);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "the update archive holds the entry " + std::string(bad) +
                             ", which would be written outside its extraction directory");
    EXPECT_TRUE(entries_of(dir).empty()) << bad;
    // The one entry is the extraction directory itself, so nothing climbed one level up into its
    // parent.
    EXPECT_EQ(entries_of(outer.path()).size(), 1u) << bad;
  }
}

TEST(InstallFiles, TakesTheOneInstallerAtTheTopLevel) {
  TempDir dir;
  auto r = extract_installer(make_zip({{"docs/", ""},
                                       {"docs/readme.txt", "nested"},
                                       {"notes.txt", "x"},
                                       {"Setup.MSI", "msi bytes"}}),
                             dir.path());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->path, dir.path() / "Setup.MSI");
  // The kind comes from the extension here, in either case of letters: the content "msi bytes"
  // carries no MSI signature.
  EXPECT_EQ(r->kind, InstallerKind::kMsi);
  EXPECT_EQ(read_file(r->path), "msi bytes");
  // The other entries are unpacked as well, into their own folders.
  EXPECT_EQ(read_file(dir.path() / "docs" / "readme.txt"), "nested");

  // Installers below the top level are treated in two ways: alone, bin/setup.exe does not count as
  // the installer, yet docs/b.msi next to a.exe makes the archive ambiguous.
  constexpr char kNotFound[] = "binary for the current target not found in the archive";
  struct Case {
    std::string name;
    std::string zip;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"text only", make_zip({{"readme.txt", "hello"}}), kNotFound},
           {"nested only", make_zip({{"bin/setup.exe", "MZ"}}), kNotFound},
           {"an exe and a nested msi", make_zip({{"a.exe", "MZ"}, {"docs/b.msi", "msi"}}),
            "the update archive holds more than one installer (a.exe, docs/b.msi); it must hold "
            "exactly one"},
           {"names differing in case", make_zip({{"setup.exe", "MZ"}, {"SETUP.EXE", "MZ"}}),
            "the update archive holds more than one installer (setup.exe, SETUP.EXE); it must hold "
            "exactly one"},
           {"not an archive", std::string("PK\x03\x04 not really an archive"),
            "failed to read the update archive: "},
       }) {
    TempDir out;
    auto refused = extract_installer(c.zip, out.path());
    EXPECT_FALSE(refused.ok()) << c.name;
    if (refused.ok()) continue;
    // Compared as a prefix, since for the broken archive the text of libzip follows the colon.
    EXPECT_EQ(refused.error().rfind(c.error, 0), 0u) << c.name << ": " << refused.error();
    EXPECT_TRUE(entries_of(out.path()).empty()) << c.name;
  }
}

// The uncompressed size field of the archive's first entry, in its local
// header and in the central directory.
std::string with_claimed_size(std::string zip, std::uint32_t size) {
  // Writes the size as four bytes, lowest first, over what is there: 100 becomes 64 00 00 00 in
  // hex. The archive keeps its length, so no other offset moves.
  const auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  // In a local header the uncompressed size starts at byte 22, and the first local header starts
  // the file.
  put(22);
  // In a central directory record it starts at byte 24. The first match is the record of the first
  // entry, provided the packed data before it does not happen to contain the same four bytes.
  put(zip.find("PK\x01\x02") + 24);
  return zip;
}

// Sizes are checked from the headers before anything is written, and held
// to them while unpacking, since a header can lie.
TEST(InstallFiles, BoundsWhatAnArchiveUnpacksTo) {
  // 1 MiB (1048576 bytes) for an entry and 1.5 MiB (1572864 bytes) for all of them together, small
  // enough to exceed in memory.
  const ArchiveLimits limits{1u << 20, (1u << 20) + (1u << 19)};
  const std::string mib(1u << 20, '\0');
  struct Case {
    std::string name;
    std::string zip;
    std::string error;
  };
  // Each case trips one bound. big.bin has 1048576 + 1 bytes, one too many for an entry. a.bin and
  // b.bin each fit exactly, but with the two bytes of setup.exe they add up to 2097154, above the
  // total. The last archive passes both header checks by claiming 100 bytes and is caught while
  // unpacking.
  for (const Case& c : std::vector<Case>{
           {"one entry too large", make_zip({{"setup.exe", "MZ"}, {"big.bin", mib + "x"}}),
            "the update archive holds the entry big.bin of 1048577 bytes, more than the 1 MiB an "
            "entry may have"},
           {"all entries too large",
            make_zip({{"setup.exe", "MZ"}, {"a.bin", mib}, {"b.bin", mib}}),
            "the update archive unpacks to more than 1572864 bytes, more than any update"},
           {"a header claiming less",
            with_claimed_size(make_zip({{"big.bin", mib}, {"setup.exe", "MZ"}}), 100),
            "failed to read big.bin from the update archive: it holds more than its header says"},
       }) {
    TempDir out;
    auto refused = extract_installer(c.zip, out.path(), limits);
    EXPECT_FALSE(refused.ok()) << c.name;
    if (refused.ok()) continue;
    EXPECT_EQ(refused.error().rfind(c.error, 0), 0u) << c.name << ": " << refused.error();
    std::error_code ec;
    // A partly written file may be left after the false header, but it must not go beyond the 100
    // bytes that were claimed.
    if (fs::exists(out.path() / "big.bin")) {
      EXPECT_LE(fs::file_size(out.path() / "big.bin", ec), 100u);
    }
  }
  // The other side of the bounds: an entry of exactly 1 MiB is allowed, and the total of 1048578
  // bytes stays below 1572864.
  TempDir fits;
  EXPECT_TRUE(
      extract_installer(make_zip({{"setup.exe", "MZ"}, {"a.bin", mib}}), fits.path(), limits).ok());
}

TEST(Install, MzBytesRunAsNsisInstallerWhateverTheirName) {
  TempDir temp;
  Launch seen;
  // The length is given because the text holds a zero byte; without it the string would end after
  // three bytes. It is 4 signature bytes plus 19 of text.
  std::string bytes("MZ\x90\x00 pretend executable", 23);
  ASSERT_TRUE(install_update(bytes, request_in(temp.path(), &seen)).ok());
  ASSERT_EQ(seen.calls, 1);
  std::string dir_name = seen.program.parent_path().filename().string();
  std::string file_name = seen.program.filename().string();
  EXPECT_EQ(seen.program.parent_path().parent_path(), temp.path());
  EXPECT_EQ(dir_name.rfind("Keyloom-0.1.6-updater-", 0), 0u) << dir_name;
  // The prefix check would also accept the bare prefix, so this makes sure that the folder name
  // goes on after it.
  EXPECT_GT(dir_name.size(), std::string("Keyloom-0.1.6-updater-").size());
  EXPECT_EQ(file_name.rfind("Keyloom-0.1.6-installer-", 0), 0u) << file_name;
  EXPECT_EQ(seen.program.extension(), ".exe");
  EXPECT_EQ(read_file(seen.program), bytes);
#ifdef _WIN32
  // The folder's own ACL, not the temporary folder's: the user alone. Wine
  // answers its default descriptor whatever was set, so a real system shows it.
  if (!under_wine()) expect_only_the_user(seen.program.parent_path());
#else
  // Equality, not a subset: group and others get nothing, and the owner needs the execute bit
  // because the file is started directly.
  EXPECT_EQ(fs::status(seen.program.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(seen.program).permissions(), fs::perms::owner_all);
#endif
  // The program's arguments arrive already quoted, so the joined line below is these strings with
  // single blanks between them.
  EXPECT_EQ(seen.args, (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS",
                                                 "\"C:\\My Files\\a.json\"", "-x=y"}));
  EXPECT_EQ(seen.joined, "/P /UPDATE /R /ARGS \"C:\\My Files\\a.json\" -x=y");
}

TEST(Install, MsiPackageGoesThroughMsiexec) {
  TempDir temp;
  Launch seen;
  InstallRequest r = request_in(temp.path(), &seen);
  // Without a restart the launch properties are left out, which leaves the four arguments counted
  // below.
  r.restart = false;
  ASSERT_TRUE(install_update("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package", r).ok());
  EXPECT_EQ(seen.program, fs::path("C:\\Windows\\System32\\msiexec.exe"));
  ASSERT_EQ(seen.args.size(), 4u);
  ASSERT_GE(seen.args[1].size(), 2u);
  // Takes off the quotes around the package path. The size check above keeps the subtraction from
  // wrapping around on a shorter string.
  fs::path package = seen.args[1].substr(1, seen.args[1].size() - 2);
  EXPECT_EQ(package.extension(), ".msi");
  EXPECT_EQ(package.filename().string().rfind("Keyloom-0.1.6-installer-", 0), 0u);
  // msiexec opens the package after it was started, so the folder must survive a successful
  // return.
  EXPECT_TRUE(fs::exists(package));
  EXPECT_EQ(seen.joined, "/i " + seen.args[1] + " /passive /promptrestart");
}

// What the page shows after "更新失败：", the archive's own text after it.
constexpr char kArchiveLead[] =
    "更新包的内容不对，没有安装：请稍后重试，一直这样的话请到官网下载（";

TEST(Install, FailuresLeaveNoFilesBehind) {
  TempDir temp;
  Launch seen;
  auto refused = install_update("not an installer", request_in(temp.path(), &seen));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::string(kArchiveLead) + "invalid updater binary format）");
  auto empty = install_update(make_zip({{"readme.txt", "hello"}}), request_in(temp.path(), &seen));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(),
            std::string(kArchiveLead) + "binary for the current target not found in the archive）");
  auto two = install_update(make_zip({{"a.exe", "MZ"}, {"b/c.exe", "MZ"}}),
                            request_in(temp.path(), &seen));
  ASSERT_FALSE(two.ok());
  // Only the beginning is compared; the names of the installers found follow it.
  EXPECT_EQ(two.error().rfind(
                std::string(kArchiveLead) + "the update archive holds more than one installer", 0),
            0u)
      << two.error();
  InstallRequest failing = request_in(temp.path(), nullptr);
  // This failure comes from the start, not from the archive, so its text must be returned as it
  // is, without the lead about bad package contents.
  failing.launch = [](const fs::path&, const std::vector<std::string>&, const std::string&) {
    return Status(Err("the specified DLL was not found"));
  };
  auto not_started = install_update("MZ", failing);
  ASSERT_FALSE(not_started.ok());
  EXPECT_EQ(not_started.error(), "the specified DLL was not found");
  // The first three requests share this record, so none of them reached the launch. The directory
  // check below covers all four failures.
  EXPECT_EQ(seen.calls, 0);
  EXPECT_TRUE(entries_of(temp.path()).empty());
}

// A passive update must not be steered into another folder by the program's
// own arguments: NSIS would read " /D=" in them as its install folder.
TEST(Install, AnArgumentTheInstallerWouldTakeForItsSwitchIsRefused) {
  TempDir temp;
  Launch seen;
  InstallRequest r = request_in(temp.path(), &seen);
  r.program_args = {"a\" /D=C:\\elsewhere"};
  Status refused = install_update("MZ", r);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("cannot be passed through the installer"), std::string::npos);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_TRUE(entries_of(temp.path()).empty());
}

// An installer that ran leaves its folder: a later start removes the
// program's own leftovers once they are old enough not to be another
// Keyloom's install in progress, and nothing else.
TEST(Install, LeftoversOfEarlierUpdatesAreRemoved) {
  TempDir temp;
  struct Case {
    std::string name;
    bool directory;
    bool removed;
  };
  // A leftover must be a directory, carry the product's name and have the updater part in its
  // name; the last three entries each miss one of these.
  const Case cases[] = {
      {"Keyloom-0.1.6-updater-abcd1234", true, true},
      {"Keyloom-0.1.7-updater-efgh5678", true, true},
      {"Other-0.1.6-updater-abcd1234", true, false},
      {"Keyloom-notes", true, false},
      {"Keyloom-0.1.6-updater-file", false, false},
  };
  for (const Case& c : cases) {
    const fs::path p = temp.path() / c.name;
    if (c.directory) {
      fs::create_directories(p / "inner");
      // The folders are not empty, so removal has to work on whole trees.
      write_file(p / "inner" / "Keyloom-0.1.6-installer-x.exe", "MZ");
    } else {
      write_file(p, "mine");
    }
  }
  // Made just now: perhaps another Keyloom installing at this moment.
  const auto now = std::chrono::system_clock::now();
  // At an age of almost zero even the matching folders must stay.
  remove_update_leftovers(temp.path(), "Keyloom", now);
  for (const Case& c : cases) EXPECT_TRUE(fs::exists(temp.path() / c.name)) << c.name;
  // The clock is moved through the parameter instead of changing file times. The extra minute puts
  // the folders clearly past the age limit rather than right on it.
  remove_update_leftovers(temp.path(), "Keyloom", now + kLeftoverAge + std::chrono::minutes(1));
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(temp.path() / c.name), !c.removed) << c.name;
  }
}

TEST(Install, VersionTextCannotChangeThePath) {
  TempDir temp;
  Launch seen;
  InstallRequest r = request_in(temp.path(), &seen);
  // Slashes turn into underscores while dots stay, giving ".._.._0.1.6". That is a single path
  // component, so the folder still lies directly in the temporary directory.
  r.version = "../../0.1.6";
  ASSERT_TRUE(install_update("MZ", r).ok());
  EXPECT_EQ(seen.program.parent_path().parent_path(), temp.path());
  EXPECT_EQ(seen.program.parent_path().filename().string().rfind("Keyloom-.._.._0.1.6-updater-", 0),
            0u)
      << seen.program;
}

// The real start through the platform layer: an "installer.exe" inside a ZIP
// archive writes its arguments to a file. On Linux a shell script, which gets
// the arguments as written; on Windows a small program, started through
// ShellExecuteW, which reads them back from its command line.
TEST(Install, StartsTheExtractedInstallerWithItsArguments) {
  // The result goes to a directory of its own, apart from the one in which the installer is
  // unpacked.
  TempDir temp, out;
  fs::path result = out.path() / "argv.txt";
#ifdef _WIN32
  test_support::set_env("KEYLOOM_RECORD_ARGS", test_support::path_utf8(result));
  const std::string installer = read_file(test_support::from_host_path(KEYLOOM_RECORD_ARGS_EXE));
  ASSERT_FALSE(installer.empty());
  const std::string expected = "/P\n/UPDATE\n/R\n/ARGS\nC:\\My Files\\a.json\n-x=y\n";
#else
  // The script writes to a .part file and renames it at the end, so the loop below, which waits
  // for the final name, cannot read a half-written list.
  const std::string installer = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + result.string() +
                                ".part'\nmv '" + result.string() + ".part' '" + result.string() +
                                "'\n";
  // Here the quotes stay in the path, because the list goes to the program without a command line
  // being parsed; on Windows the parsing has removed them.
  const std::string expected = "/P\n/UPDATE\n/R\n/ARGS\n\"C:\\My Files\\a.json\"\n-x=y\n";
#endif
  std::string zip = make_zip({{"readme.txt", "notes"}, {"installer.exe", installer}});
  ASSERT_TRUE(install_update(zip, request_in(temp.path(), nullptr)).ok());
  // The installer runs on its own; wait for its effect, with a generous bound.
  for (int i = 0; i < 600 && !fs::exists(result); ++i) {
    // 600 rounds of 50 ms, so the wait ends after about 30 seconds if the file never appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(result)) << "the installer did not run";
  EXPECT_EQ(read_file(result), expected);
}

// The smallest file that reads as a Debian package.
const std::string kDebBytes =
    std::string("!<arch>\ndebian-binary   1766000000  0     0     100644  4         `\n2.0\n");

// What the package tool was given. The content is copied during the run because the package is
// deleted before install_update returns.
struct PackageRun {
  fs::path program;
  std::vector<std::string> args;
  std::string bytes;  // the package file's content when the tool ran
  int calls = 0;
};

// Replaces the package tool by a hook that records its call and reports the given outcome. The
// pointer ran is kept in the hook and must outlive the request, while the outcome is copied. A
// null started leaves the restart to the real launcher.
InstallRequest deb_request(const fs::path& temp, Launch* started, PackageRun* ran,
                           ProgramOutcome outcome) {
  InstallRequest r = request_in(temp, started);
  r.program_args = {"--profile=work", "/home/a b/notes.txt"};
  r.program = "/usr/bin/keyloom";
  r.run = [ran, outcome](const fs::path& program, const std::vector<std::string>& args) {
    ran->program = program;
    ran->args = args;
    // Relies on the package path being the last argument.
    ran->bytes = read_file(args.back());
    ++ran->calls;
    return Result<ProgramOutcome>(outcome);
  };
  return r;
}

TEST(Install, DebGoesToThePackageToolThenTheNewProgramStarts) {
#ifdef _WIN32
  GTEST_SKIP() << "a Debian package is installed on Linux only (its path must start with /)";
#endif
  TempDir temp;
  Launch started;
  PackageRun ran;
  const std::string bytes = kDebBytes + "data.tar.xz and the rest";
  // The outcome reads as: ended by itself, status 0, no output.
  ASSERT_TRUE(install_update(bytes, deb_request(temp.path(), &started, &ran, {true, 0, ""})).ok());
  ASSERT_EQ(ran.calls, 1);
  EXPECT_EQ(ran.program, fs::path("/usr/bin/pkexec"));
  ASSERT_EQ(ran.args.size(), 4u);
  EXPECT_EQ((std::vector<std::string>(ran.args.begin(), ran.args.begin() + 3)),
            (std::vector<std::string>{"/usr/bin/apt-get", "install", "-y"}));
  const fs::path package = ran.args[3];
  EXPECT_EQ(package.parent_path().parent_path(), temp.path());
  EXPECT_EQ(package.filename().string().rfind("Keyloom-0.1.6-installer-", 0), 0u) << package;
  EXPECT_EQ(package.extension(), ".deb");
  EXPECT_EQ(ran.bytes, bytes);
  // The new program, with the arguments the old one had, and nothing left behind.
  ASSERT_EQ(started.calls, 1);
  EXPECT_EQ(started.program, fs::path("/usr/bin/keyloom"));
  // Unlike the NSIS arguments these are not quoted: the path with a blank stays one element of the
  // list.
  EXPECT_EQ(started.args, (std::vector<std::string>{"--profile=work", "/home/a b/notes.txt"}));
  // The tool has been waited for, so the package is no longer needed and its folder goes at once,
  // where an NSIS or MSI folder has to stay for the running installer.
  EXPECT_TRUE(entries_of(temp.path()).empty());

  // Without restart nothing is started; a configured prompt replaces pkexec.
  Launch again;
  // The same PackageRun is used again, so the program checked below is the one of this second run.
  InstallRequest quiet = deb_request(temp.path(), &again, &ran, {true, 0, ""});
  quiet.restart = false;
  quiet.privilege_tool = "/opt/test/fake-pkexec";
  ASSERT_TRUE(install_update(bytes, quiet).ok());
  EXPECT_EQ(ran.program, fs::path("/opt/test/fake-pkexec"));
  EXPECT_EQ(again.calls, 0);
}

TEST(Install, RefusedOrFailedPackageStepStartsNothingAndCleansUp) {
#ifdef _WIN32
  GTEST_SKIP() << "a Debian package is installed on Linux only (its path must start with /)";
#endif
  struct Case {
    ProgramOutcome outcome;
    const char* text;
  };
  // Status 126 is how pkexec reports a dismissed prompt, so it gets its own text instead of a
  // number. Any output of a failing apt-get is appended without its final newline, as the second
  // case shows.
  const Case cases[] = {
      {{true, 126, ""},
       "the administrator password prompt was dismissed; the update was not installed"},
      {{true, 100, "E: Sub-process /usr/bin/dpkg returned an error code (1)\n"},
       "apt-get could not install the update (exit status 100): E: Sub-process /usr/bin/dpkg "
       "returned an error code (1)"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    Launch started;
    PackageRun ran;
    auto result = install_update(kDebBytes, deb_request(temp.path(), &started, &ran, c.outcome));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.text);
    EXPECT_EQ(ran.calls, 1);
    EXPECT_EQ(started.calls, 0);
    EXPECT_TRUE(entries_of(temp.path()).empty());
  }
  // The prompt itself missing, and a new program that does not start.
  TempDir temp;
  Launch started;
  PackageRun ran;
  InstallRequest missing = deb_request(temp.path(), &started, &ran, {});
  // Without the hook the real runner is used and fails on the missing tool, so the empty outcome
  // passed above is never returned.
  missing.run = nullptr;
  missing.privilege_tool = temp.path() / "no-pkexec";
  auto not_there = install_update(kDebBytes, missing);
  ASSERT_FALSE(not_there.ok());
  EXPECT_EQ(not_there.error(), "failed to start " + (temp.path() / "no-pkexec").string() +
                                   ": No such file or directory");
  // The package step succeeds here and only the restart fails, through the real launcher. The
  // message must say that the update is installed, or the user would take it for a failed update.
  InstallRequest gone = deb_request(temp.path(), nullptr, &ran, {true, 0, ""});
  gone.program = temp.path() / "keyloom";
  auto no_restart = install_update(kDebBytes, gone);
  ASSERT_FALSE(no_restart.ok());
  EXPECT_EQ(no_restart.error(),
            "the update was installed, but the new version could not be started: "
            "failed to start the installer " +
                (temp.path() / "keyloom").string() + ": No such file or directory");
  // Both failures used this directory, so it shows cleanup after a tool that did not start and
  // after a failed restart.
  EXPECT_TRUE(entries_of(temp.path()).empty());
}

TEST(RunProgram, WaitsAndKeepsTheLastOutput) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows runs no package tool; its installer is started, not waited for";
#endif
  // Both output streams end up in one text, in the order written. The read meets end of file at
  // once and leaves x empty, hence "[]"; the exit status is returned as a result, not as an error.
  auto done = run_and_wait("/bin/sh",
                           {"-c", "echo out; echo err >&2; read x; echo \"[$x]\"; exit 3"}, 1024);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(done->exited);
  EXPECT_EQ(done->status, 3);
  EXPECT_EQ(done->output, "out\nerr\n[]\n");  // standard input is the null device

  auto tail =
      run_and_wait("/bin/sh", {"-c", "head -c 100000 /dev/zero | tr '\\0' a; printf END"}, 10);
  ASSERT_TRUE(tail.ok()) << tail.error();
  // Of 100003 bytes the last 10 are kept: seven times a, then END. The child writes far more than
  // the limit and must still be able to finish, so the output is read on and the older part
  // dropped.
  EXPECT_EQ(tail->output, "aaaaaaaEND");

  auto killed = run_and_wait("/bin/sh", {"-c", "kill -9 $$"}, 10);
  ASSERT_TRUE(killed.ok()) << killed.error();
  EXPECT_FALSE(killed->exited);
  // When the program was ended by a signal, status holds the signal's number instead of an exit
  // status.
  EXPECT_EQ(killed->status, 9);

  // A helper left running with the pipe open does not hold the caller.
  auto background = run_and_wait("/bin/sh", {"-c", "sleep 5 & echo started"}, 100);
  ASSERT_TRUE(background.ok()) << background.error();
  EXPECT_EQ(background->status, 0);
}

TEST(InstallerLaunch, RefusesAMissingProgram) {
  TempDir dir;
  // The installer is not waited for, yet a failure to start it has to come back from this call.
  auto missing = launch_installer(dir.path() / "none.exe", {}, "");
  ASSERT_FALSE(missing.ok());
#ifdef _WIN32
  // The shell's refusal is the system's own text, without the path.
  EXPECT_EQ(missing.error(), error_text(std::error_code(2, std::system_category())));
#else
  EXPECT_EQ(missing.error(), "failed to start the installer " + (dir.path() / "none.exe").string() +
                                 ": No such file or directory");
#endif
}

TEST(InstallerLaunch, RefusesAFileThatIsNoProgram) {
#ifdef _WIN32
  GTEST_SKIP() << "under Wine, ShellExecuteW on a file that is no program does not fail: the call "
                  "never returns";
#else
  TempDir dir;
  write_file(dir.path() / "plain.exe", "#!/bin/sh\n");
  // The content would run as a script; only the execute bit is missing, so the refusal comes from
  // the permissions and not from the format.
  fs::permissions(dir.path() / "plain.exe", fs::perms::owner_read | fs::perms::owner_write);
  auto plain = launch_installer(dir.path() / "plain.exe", {}, "");
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error(), "failed to start the installer " + (dir.path() / "plain.exe").string() +
                               ": Permission denied");
#endif
}

}  // namespace
}  // namespace keyloom::updater
