#include "updater/install_kind.h"

namespace keyloom::updater {

Result<InstallerKind> detect_installer_kind(std::string_view bytes) {
  using namespace std::string_view_literals;
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  // Local file header, empty archive, and the two forms of a split archive's marker.
  if (starts("PK\x03\x04"sv) || starts("PK\x05\x06"sv) || starts("PK\x07\x08"sv) ||
      starts("PK00PK\x03\x04"sv)) {
    return InstallerKind::kZip;
  }
  if (starts("MZ"sv)) return InstallerKind::kNsis;
  if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return InstallerKind::kMsi;
  // An ar archive whose first member is the package format's version file.
  if (starts("!<arch>\ndebian-binary"sv)) return InstallerKind::kDeb;
  return Err("invalid updater binary format");
}

}  // namespace keyloom::updater
