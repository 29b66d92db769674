/*
 * Turns the page's four updater commands into calls on the updater library and keeps what they
 * produce between calls as numbered resources. A check stores the update it found and answers with
 * its id; the download and install commands take that id back and look the update up. The download
 * may run on its own, which stores the verified bytes under a second id for a later install, or as
 * one command with the installation, which keeps no bytes between calls. Arguments are checked
 * before the work they steer, and a failed step returns its error to the page. A successful
 * installation asks the shell to end the program.
 */
#include "shell/updater_facility.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/temp_directory.h"
#include "platform/processes/own_program.h"
#include "shell/process.h"
#include "updater/download.h"
#include "updater/install.h"
#include "updater/install_files.h"
#include "updater/messages.h"
#include "updater/settings.h"
#include "updater/signature.h"
#include "updater/update_check.h"

namespace keyloom::shell {
namespace {

// Keeps a found update on the program's side: later commands send back its id, so the version,
// installer mode and installer arguments come from here and not from the page.
struct UpdateResource : Resource {
  explicit UpdateResource(updater::Update u) : update(std::move(u)) {}
  updater::Update update;
};

// Made in updater.download from what download_verified returned. updater.install passes the bytes
// on as they are, so any new code that creates one must verify them first.
struct BytesResource : Resource {
  explicit BytesResource(std::string b) : bytes(std::move(b)) {}
  std::string bytes;
};

// For example, key "timeout", command "check" and detail "expected a string" give: invalid args
// `timeout` for command `check`: expected a string.
std::string bad_arg(const char* key, const char* command, const char* detail) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + detail;
}

// A list of pairs, not an object, so order and repeated names survive: [["A","1"],["A","2"]] gives
// two headers. Missing or null means no extra headers; one malformed pair refuses the whole list.
Result<http::HeaderList> headers_arg(const Json& args, const char* command) {
  http::HeaderList headers;
  auto it = args.find("headers");
  if (it == args.end() || it->is_null()) return headers;
  if (!it->is_array())
    return Err(bad_arg("headers", command, "expected a list of [name, value] pairs"));
  for (const Json& pair : *it) {
    // The order of these tests matters: indexing a value that is no array throws, and reading past
    // the end of a const array is undefined, so type and size come first.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return Err(bad_arg("headers", command, "expected a list of [name, value] pairs"));
    }
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

// Missing and null both give an empty optional, which is not an error; 0 counts as a given value.
Result<std::optional<std::uint64_t>> uint_arg(const Json& args, const char* key,
                                              const char* command) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::uint64_t>();
  // The JSON parser stores 5 as unsigned, -1 as signed and 5.0 as a float, so the last two are
  // refused here.
  if (!it->is_number_unsigned())
    return Err(bad_arg(key, command, "expected a non-negative integer"));
  return std::optional<std::uint64_t>(it->get<std::uint64_t>());
}

Result<std::optional<std::string>> string_arg(const Json& args, const char* key,
                                              const char* command) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return Err(bad_arg(key, command, "expected a string"));
  return std::optional<std::string>(it->get<std::string>());
}

// Only a literal false turns the restart off. Missing, null, 0 and the string "false" all give
// true; unlike the other arguments, a wrong type is no error.
bool restart_arg(const Json& args) {
  auto it = args.find("restartAfterInstall");
  return it == args.end() || !it->is_boolean() || it->get<bool>();
}

const updater::UpdateSettings* settings_of(const ShellServices& shell) {
  const std::optional<updater::UpdateSettings>& update = shell.settings().update;
  return update ? &*update : nullptr;
}

// The shared pointer keeps the resource alive for the caller's whole operation, even if its id is
// dropped from the table during a long download.
template <class T>
Result<std::shared_ptr<T>> resource_arg(const Call& call, const char* key, const char* command) {
  TRY_ASSIGN(std::optional<std::uint64_t> rid, uint_arg(call.args, key, command));
  // uint_arg lets a missing key pass, so the requirement is made here. This tests presence, not
  // value: id 0 goes on to the lookup.
  if (!rid)
    return Err(
        bad_arg(key, command,
                (std::string("command ") + command + " missing required key " + key).c_str()));
  // Ids are 32-bit; a larger number names no handle rather than the one
  // that shares its low bits.
  std::shared_ptr<T> resource;
  // 4294967297, for instance, would become 1 in the cast; it skips the lookup and ends in the same
  // error as an unknown id.
  if (*rid <= std::numeric_limits<std::uint32_t>::max()) {
    resource = call.shell->resources().get_as<T>(static_cast<std::uint32_t>(*rid));
  }
  if (!resource) return Err("resource id " + std::to_string(*rid) + " is invalid");
  return resource;
}

// Downloads the update's file, sending progress to the channel in `onEvent`,
// and verifies it; the verified bytes.
Result<std::string> download_verified(const Call& call, const updater::Update& update,
                                      const char* command) {
  TRY_ASSIGN(http::HeaderList headers, headers_arg(call.args, command));
  TRY_ASSIGN(std::optional<std::uint64_t> timeout, uint_arg(call.args, "timeout", command));
  std::optional<std::uint64_t> channel;
  // Without a channel the download runs just the same and its progress events are dropped.
  if (auto it = call.args.find("onEvent"); it != call.args.end()) channel = channel_id(*it);
  ShellServices* shell = call.shell;
  updater::DownloadOptions options;
  options.headers = std::move(headers);
  options.timeout_ms = timeout;
  return updater::download_verified_update(update, options,
                                           [shell, channel](const nlohmann::ordered_json& event) {
                                             if (channel) shell->send_to_channel(*channel, event);
                                           });
}

// Starts the installer for verified `bytes` (or, for a Debian package, has it
// installed and starts the new version); on success the program ends with
// status 0 (the shell decides how) so that the installer can replace its files.
Status install_update_and_exit(const Call& call, const UpdaterFacilityOptions& options,
                               const updater::Update& update, const std::string& bytes,
                               bool restart) {
  updater::InstallRequest request;
  request.product_name = call.shell->settings().identity.product_name;
  request.version = update.version;
  request.mode = update.settings.install_mode;
  request.restart = restart;
  std::vector<std::string> command_line = own_command_line();
  // {"app", "--x"} becomes {"--x"}. The test is needed because erasing from an empty vector is
  // undefined.
  if (!command_line.empty()) command_line.erase(command_line.begin());  // the program path
  request.program_args = std::move(command_line);
  request.installer_args = update.settings.installer_args;
  request.privilege_tool = options.privilege_tool.value_or("");
  // Resolved before the package tool replaces the file.
  const std::string restart_program = options.restart_program.value_or("");
  // An unset option and an empty one mean the same: the running program's own file.
  request.program =
      restart_program.empty() ? own_executable() : std::filesystem::path(restart_program);
  if (const char* root = std::getenv("SYSTEMROOT")) request.system_root = root;
  ShellServices* shell = call.shell;
  // Passed as a callback so that the single-instance claim is not given up before install_update
  // runs. A new start that still found it held would hand over to this process and end.
  request.before_start = [shell]() { shell->release_instance(); };
  request.temp_dir = temp_directory();
  // A failure returns here, before the shell is told to end, so the program stays open and the
  // page gets the error.
  TRY(updater::install_update(bytes, request));
  call.shell->end_for_update();
  return OkStatus();
}

// The operations run on worker threads, where an exception would end the
// whole program: a hostile server or a huge file that exhausts the memory
// ends the operation with an error instead, and the page can try again.
Operation on_worker(const char* name, std::function<Result<Json>(const Call&)> body) {
  // `name` is kept as a bare pointer, so it must outlive the registry; the callers pass string
  // literals. Exceptions other than the two caught here pass through, so a body reports its
  // failures through its Result.
  return {Runs::kWorker, [name, body = std::move(body)](const Call& call) -> Result<Json> {
            try {
              return body(call);
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
            // Both empty handlers fall through to this line.
            return Err(std::string("out of memory while running `") + name + "`");
          }};
}

}  // namespace

void UpdaterFacility::register_operations(OperationRegistry& registry) {
  // Copied, as are the options further down, so the registered operations hold no reference to the
  // facility.
  const std::optional<std::string> ca_file = options_.ca_file;
  registry.add("updater.check",
               on_worker("updater.check", [ca_file](const Call& call) -> Result<Json> {
                 const updater::UpdateSettings* settings = settings_of(*call.shell);
                 if (settings == nullptr) return Err("Updater does not have any endpoints set.");
                 // The page checks at every start: the installer of an update
                 // that went through has ended by now, its folder can go.
                 updater::remove_update_leftovers(temp_directory(),
                                                  call.shell->settings().identity.product_name,
                                                  std::chrono::system_clock::now());
                 updater::CheckOptions options;
                 TRY_ASSIGN(options.headers, headers_arg(call.args, "check"));
                 TRY_ASSIGN(options.timeout_ms, uint_arg(call.args, "timeout", "check"));
                 TRY_ASSIGN(options.proxy, string_arg(call.args, "proxy", "check"));
                 TRY_ASSIGN(options.target, string_arg(call.args, "target", "check"));
                 options.ca_file = ca_file;
                 // The endpoints' reasons word the answer in the user's language.
                 std::vector<updater::EndpointFailure> failures;
                 // The options hold a pointer to this local list, which therefore has to live
                 // until check_failure has read it.
                 options.failures = &failures;
                 Result<std::optional<updater::Update>> checked =
                     updater::check_for_update(*settings, options);
                 if (!checked) return Err(updater::check_failure(checked.error(), failures));
                 std::optional<updater::Update> found = std::move(*checked);
                 // Null is a successful answer meaning no update was found; a failed check has
                 // already returned an error above.
                 if (!found) return Json(nullptr);
                 auto resource = std::make_shared<UpdateResource>(std::move(*found));
                 const std::uint32_t rid = call.shell->resources().add(resource);
                 return updater::handle_json(resource->update, rid);
               }));

  const UpdaterFacilityOptions options = options_;
  registry.add(
      "updater.download_and_install",
      on_worker("updater.download_and_install", [options](const Call& call) -> Result<Json> {
        // No step here removes the update's id, so after a failed download the page can try again
        // with the same one.
        TRY_ASSIGN(auto update, resource_arg<UpdateResource>(call, "rid", "download_and_install"));
        TRY_ASSIGN(std::string bytes,
                   download_verified(call, update->update, "download_and_install"));
        TRY(install_update_and_exit(call, options, update->update, bytes, restart_arg(call.args)));
        return Json(nullptr);
      }));

  registry.add("updater.download",
               on_worker("updater.download", [](const Call& call) -> Result<Json> {
                 TRY_ASSIGN(auto update, resource_arg<UpdateResource>(call, "rid", "download"));
                 TRY_ASSIGN(std::string bytes, download_verified(call, update->update, "download"));
                 // The bytes stay in memory under this id, separate from the update's own, until
                 // the resource is let go.
                 const std::uint32_t rid =
                     call.shell->resources().add(std::make_shared<BytesResource>(std::move(bytes)));
                 return Json(rid);
               }));

  registry.add(
      "updater.install", on_worker("updater.install", [options](const Call& call) -> Result<Json> {
        // Both ids are resolved before anything starts: the update supplies version, mode and
        // installer arguments, the other resource the file itself.
        TRY_ASSIGN(auto update, resource_arg<UpdateResource>(call, "updateRid", "install"));
        TRY_ASSIGN(auto bytes, resource_arg<BytesResource>(call, "bytesRid", "install"));
        TRY(install_update_and_exit(call, options, update->update, bytes->bytes,
                                    restart_arg(call.args)));
        return Json(nullptr);
      }));
}

}  // namespace keyloom::shell
