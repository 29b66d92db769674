// What kind of installer a downloaded file is, told by its first bytes and
// never by its name.
#pragma once

#include <string_view>

#include "base/result.h"

namespace keyloom::updater {

enum class InstallerKind {
  kZip,   // an archive holding the installer
  kNsis,  // a Windows executable
  kMsi,   // a Windows Installer package
  kDeb,   // a Debian package, handed to the system's package tool
};

// Fails with "invalid updater binary format" for anything else.
Result<InstallerKind> detect_installer_kind(std::string_view bytes);

}  // namespace keyloom::updater
