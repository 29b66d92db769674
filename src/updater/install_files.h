// The files of an installation: a fresh private directory in the temporary
// directory, the installer written into it, or the installer taken from a ZIP
// archive extracted into it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/install_kind.h"

namespace keyloom::updater {

// A new directory "{product}-{version}-updater-{random}" in temp_dir,
// created exclusively and for the current user only (create_private_directory).
// Characters of product or version that could change the path are replaced by "_".
Result<std::filesystem::path> make_update_directory(const std::filesystem::path& temp_dir,
                                                    std::string_view product,
                                                    std::string_view version);

// An installer that ran leaves its directory behind: the program that
// started it has ended. Directories of that naming in temp_dir older than
// kLeftoverAge are removed, as far as they can be (best effort, no errors).
inline constexpr std::chrono::minutes kLeftoverAge{10};
void remove_update_leftovers(const std::filesystem::path& temp_dir, std::string_view product,
                             std::chrono::system_clock::time_point now);

// Writes an NSIS or MSI installer or a Debian package into dir as
// "{product}-{version}-installer-{random}.exe" (or ".msi", ".deb"); answers its path.
Result<std::filesystem::path> write_installer(std::string_view bytes, InstallerKind kind,
                                              const std::filesystem::path& dir,
                                              std::string_view product, std::string_view version);

// Whether an archive entry name stays inside the directory it is extracted
// to: not absolute, no drive letter, no ".." component (with "/" or "\" as
// separators).
bool is_safe_entry_name(std::string_view name);

struct ExtractedInstaller {
  std::filesystem::path path;
  InstallerKind kind;  // nsis for ".exe", msi for ".msi"
};

// What an update archive may unpack to. A small archive can claim, or
// inflate to, gigabytes; these bound the memory and the disk it may take.
struct ArchiveLimits {
  std::uint64_t max_entry_bytes = std::uint64_t{512} << 20;
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
};

// Checks a ZIP archive before anything is written: every entry name stays
// inside the extraction directory, the sizes in the headers are within the
// limits, and the archive holds exactly one installer (a file ending in exe
// or msi, in any case, at any depth), at its top level.
Status check_archive(std::string_view bytes, const ArchiveLimits& limits = {});

// Checks the archive as check_archive does, extracts it into dir, holding
// the sizes to the headers and the limits while unpacking (headers can lie),
// and answers the installer. On failure the caller removes dir.
Result<ExtractedInstaller> extract_installer(std::string_view bytes,
                                             const std::filesystem::path& dir,
                                             const ArchiveLimits& limits = {});

}  // namespace keyloom::updater
