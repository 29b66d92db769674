#include "shell/updater_install.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "updater/install.h"

namespace keyloom::shell {
namespace {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : raw) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace

Status install_and_exit(std::string_view bytes, const InstallInputs& inputs) {
  updater::InstallRequest request;
  request.product_name = inputs.product_name;
  request.version = inputs.version;
  request.mode = inputs.mode;
  request.restart = inputs.restart;
  request.program_args = own_arguments();
  request.installer_args = inputs.installer_args;
  if (const char* root = std::getenv("SYSTEMROOT")) request.system_root = root;
  std::error_code ec;
  request.temp_dir = std::filesystem::temp_directory_path(ec);
  if (ec) request.temp_dir = "/tmp";
  Status installed = updater::install_update(bytes, request);
  if (!installed) return installed;
  // No clean-up: the event loop and workers may still run, and nothing of
  // the program needs flushing.
  ::_exit(0);
}

}  // namespace keyloom::shell
