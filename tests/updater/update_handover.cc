// Hands a signed update to its installer the way the update facility does on
// Windows: check the signature, unpack, start the installer through the
// shell, end. The installer round trip (update_handover.py) runs it.
//   update_handover FILE SIGNATURE_B64 PUBKEY_B64 VERSION [PROGRAM ARGUMENT...]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/utf8_path.h"
#include "platform/processes/command_line.h"
#include "updater/install.h"
#include "updater/signature.h"

int main(int argc, char** argv) {
  using namespace keyloom;
  const std::vector<std::string> args = command_line_arguments(argc, argv);
  if (args.size() < 4) {
    std::cerr << "usage: update_handover FILE SIGNATURE_B64 PUBKEY_B64 VERSION [ARG...]\n";
    return 2;
  }
  std::string bytes;
  if (std::error_code ec = real_file_system().read_file(path_from_utf8(args[0]), &bytes)) {
    std::cerr << "cannot read " << args[0] << ": " << error_text(ec) << "\n";
    return 1;
  }
  if (Status verified = updater::verify_update(bytes, args[1], args[2], args[3], true); !verified) {
    std::cerr << verified.error() << "\n";
    return 1;
  }
  updater::InstallRequest request;
  request.product_name = "Keyloom";
  request.version = args[3];
  request.mode = updater::InstallMode::kPassive;
  request.restart = true;
  request.program_args.assign(args.begin() + 4, args.end());
  if (const char* root = std::getenv("SYSTEMROOT")) request.system_root = root;  // for msiexec
  std::error_code ec;
  request.temp_dir = std::filesystem::temp_directory_path(ec);
  if (Status installed = updater::install_update(bytes, request); !installed) {
    std::cerr << installed.error() << "\n";
    return 1;
  }
  return 0;  // the installer replaces the program now
}
