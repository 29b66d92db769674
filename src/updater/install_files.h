// The files of an installation: a fresh private directory in the temporary
// directory, the installer written into it, or the installer taken from a ZIP
// archive extracted into it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/install_kind.h"

namespace keyloom::updater {

// A new directory "{product}-{version}-updater-{random}" in temp_dir,
// created exclusively and made owner-only. Characters of product or version
// that could change the path are replaced by "_".
Result<std::filesystem::path> make_update_directory(const std::filesystem::path& temp_dir,
                                                    std::string_view product, std::string_view version);

// Writes an NSIS or MSI installer or a Debian package into dir as
// "{product}-{version}-installer-{random}.exe" (or ".msi", ".deb"); answers its path.
Result<std::filesystem::path> write_installer(std::string_view bytes, InstallerKind kind,
                                              const std::filesystem::path& dir, std::string_view product,
                                              std::string_view version);

// Whether an archive entry name stays inside the directory it is extracted
// to: not absolute, no drive letter, no ".." component (with "/" or "\" as
// separators).
bool is_safe_entry_name(std::string_view name);

struct ExtractedInstaller {
  std::filesystem::path path;
  InstallerKind kind;  // nsis for ".exe", msi for ".msi"
};

// Extracts the ZIP archive held in bytes into dir, refusing the archive if
// any entry would land outside dir, then answers the first file at the top
// level of dir, in directory-listing order, whose extension is exe or msi
// (in any case).
Result<ExtractedInstaller> extract_installer(std::string_view bytes, const std::filesystem::path& dir);

}  // namespace keyloom::updater
