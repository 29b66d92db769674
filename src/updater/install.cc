#include "updater/install.h"

#include <system_error>

#include "base/path_text.h"
#include "platform/files/file_system.h"
#include "platform/processes/installer_launch.h"
#include "updater/deb_install.h"
#include "updater/install_files.h"
#include "updater/install_kind.h"
#include "updater/messages.h"

namespace keyloom::updater {
namespace fs = std::filesystem;
namespace {

Status start(const fs::path& program, const std::vector<std::string>& args,
             const InstallRequest& request) {
  std::string joined = join_command_line(args);
  return request.launch ? request.launch(program, args, joined)
                        : launch_installer(program, args, joined);
}

// The package tool installs the package (or refuses it) before this returns;
// only then is the new program started.
Status install_deb(const fs::path& package, const InstallRequest& request) {
  const fs::path privilege = request.privilege_tool.empty() ? fs::path(std::string(kPrivilegeTool))
                                                            : request.privilege_tool;
  const fs::path tool =
      request.package_tool.empty() ? fs::path(std::string(kPackageTool)) : request.package_tool;
  std::error_code ec;
  const fs::path absolute = fs::absolute(package, ec);
  if (ec) return Err("failed to resolve " + path_text(package) + ": " + error_text(ec));
  // The tool gets the path's own bytes; the texts are for messages.
  auto args = deb_install_arguments(tool.string(), absolute.string());
  if (!args) return Err("the package path " + path_text(absolute) + " is not absolute");
  TRY_ASSIGN(const ProgramOutcome outcome,
             request.run ? request.run(privilege, *args)
                         : run_and_wait(privilege, *args, kPackageToolOutputLimit));
  if (auto failure = deb_install_failure(outcome, tool.string())) return Err(*failure);
  if (!request.restart) return OkStatus();
  if (request.before_start) request.before_start();
  Status started = start(request.program, request.program_args, request);
  if (!started) {
    return Err("the update was installed, but the new version could not be started: " +
               started.error());
  }
  return OkStatus();
}

Status install_into(std::string_view bytes, InstallerKind kind, const fs::path& dir,
                    const InstallRequest& request) {
  fs::path installer;
  if (kind == InstallerKind::kZip) {
    TRY_ASSIGN(ExtractedInstaller extracted, extract_installer(bytes, dir));
    installer = extracted.path;
    kind = extracted.kind;
  } else {
    TRY_ASSIGN(installer, write_installer(bytes, kind, dir, request.product_name, request.version));
  }
  if (kind == InstallerKind::kDeb) return install_deb(installer, request);
  // Owner-only and executable: other platforms start the file directly.
  std::error_code ec;
  fs::permissions(installer, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return Err("failed to make " + path_text(installer) + " executable: " + error_text(ec));

  fs::path program;
  std::vector<std::string> args;
  if (kind == InstallerKind::kMsi) {
    program = fs::path(msi_command(request.system_root));
    args = msi_arguments(request.mode, request.restart, path_text(installer), request.program_args,
                         request.installer_args);
  } else {
    program = installer;
    TRY_ASSIGN(args, nsis_arguments(request.mode, request.restart, request.program_args,
                                    request.installer_args));
  }
  return start(program, args, request);
}

}  // namespace

Status install_update(std::string_view bytes, const InstallRequest& request) {
  Result<InstallerKind> detected = detect_installer_kind(bytes);
  if (!detected) return Err(archive_failure(detected.error()));
  const InstallerKind kind = *detected;
  // A refused archive must not leave even an empty directory behind.
  if (kind == InstallerKind::kZip) {
    if (Status usable = check_archive(bytes); !usable) return Err(archive_failure(usable.error()));
  }
  TRY_ASSIGN(const fs::path dir,
             make_update_directory(request.temp_dir, request.product_name, request.version));
  Status result = install_into(bytes, kind, dir, request);
  // A package tool has finished with its file; an installer still needs its own.
  if (!result || kind == InstallerKind::kDeb) {
    std::error_code ec;
    fs::remove_all(dir, ec);  // best effort: the failure's own text is what matters
  }
  return result;
}

}  // namespace keyloom::updater
