/*
 * Parses and checks the arguments, settles which folder OpenCode is taken to start in, and reads
 * the state once into *out. Each step can end the command early by returning an exit status; an
 * empty optional means that the caller may go on. With --dir, the read goes through an Environment
 * that differs from the real one only in its working directory.
 */
#include "cli/status_preamble.h"

#include <filesystem>
#include <system_error>

#include "cli/args_check.h"
#include "cli/messages.h"
#include "opencode/engine.h"
#include "platform/files/utf8_path.h"

namespace keyloom::cli {
namespace {

// The real environment, but OpenCode started in another folder: its project
// layers are looked for there.
class StartFolder : public Environment {
 public:
  StartFolder(Environment& real, std::filesystem::path folder)
      : real_(real), folder_(std::move(folder)) {}
  Result<std::filesystem::path> home_directory() override { return real_.home_directory(); }
  std::optional<NativeString> variable(std::string_view name) override {
    return real_.variable(name);
  }
  std::optional<std::filesystem::path> working_directory() override { return folder_; }
  std::uint32_t process_id() override { return real_.process_id(); }
  bool process_running(std::uint32_t pid) override { return real_.process_running(pid); }
  WallTime now() override { return real_.now(); }
  std::optional<std::uint32_t> effective_user() override { return real_.effective_user(); }

 private:
  // Held by reference, so the real environment must outlive this object.
  Environment& real_;
  std::filesystem::path folder_;
};

}  // namespace

std::optional<int> status_preamble(const Subcommand& self, const std::vector<std::string>& args,
                                   std::initializer_list<std::string_view> flags,
                                   StatusInput* out) {
  out->parsed = parse_args(args, flags, {"--dir"});
  if (auto done = check_args(self, out->parsed, 0)) return done;

  const opencode::Context real = opencode::system_context();
  Environment* env = &real.env;
  if (auto dir = out->parsed.values.find("--dir"); dir != out->parsed.values.end()) {
    std::filesystem::path folder = path_from_utf8(dir->second);
    // A relative folder is resolved against the real working directory. If that is unknown, the
    // folder stays relative and the check below still decides.
    if (folder.is_relative()) {
      if (std::optional<std::filesystem::path> cwd = real.env.working_directory()) {
        folder = *cwd / folder;
      }
    }
    std::error_code ec;
    // The empty value needs its own test: joined to the working directory it would name that
    // directory and pass as a valid folder.
    if (dir->second.empty() || !std::filesystem::is_directory(folder, ec)) {
      return usage_error(self, not_a_folder(dir->second));
    }
    // Owned by *out rather than by this function, so the environment stays alive after the return.
    // Normalising turns "/work/a/../b" into "/work/b".
    out->start_folder = std::make_unique<StartFolder>(real.env, folder.lexically_normal());
    env = out->start_folder.get();
  }
  Result<StatusRead> read = read_status(opencode::Context{real.fs, *env});
  if (!read.ok()) return failure(read.error());
  out->read = std::move(*read);
  return std::nullopt;
}

}  // namespace keyloom::cli
