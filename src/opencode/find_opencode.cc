/*
 * Finds the installed OpenCode program by trying the folders of PATH, then npm's global command
 * folder, then the home's .opencode/bin, and returns the first hit. Each folder goes through
 * in_folder, which follows a .cmd launcher to the executable behind it, so callers get the program
 * and not the script. Apart from that search, parse_opencode_version picks a version number out of
 * a program's output and derives the OpenCode line from its major number. Everything outside the
 * process is reached through the Context.
 */
#include "opencode/find_opencode.h"

#include <array>
#include <cctype>
#include <vector>

#include "base/path_text.h"
#include "platform/files/utf8_path.h"
#include "platform/processes/command_search.h"

namespace keyloom::opencode {
namespace {

using Path = std::filesystem::path;
using Native = Path::string_type;

// Also the limit for reading .npmrc: 65536 bytes.
constexpr std::size_t kMaxLauncherBytes = std::size_t{64} * 1024;

// The binary packages npm's `opencode` launchers start on Windows, of both lines.
constexpr std::array<std::string_view, 4> kWindowsBinaryPackages{
    "opencode-windows-x64", "opencode-windows-x64-baseline", "@opencode/cli-windows-x64",
    "@opencode/cli-windows-x64-baseline"};

// Only a path known to be a directory is refused; one that exists but whose status cannot be read
// still counts as a program.
bool is_program(const Context& ctx, const Path& path) {
  if (!ctx.fs.exists(path)) return false;
  FileStatus st;
  return ctx.fs.status(path, &st) || st.kind != FileStatus::Kind::kDirectory;
}

// `ext` must be given in lower case with its dot, since only the path's side is folded: ".EXE"
// matches ".exe".
bool has_extension(const Path& path, std::string_view ext) {
  std::string found = path_text(path.extension());
  if (found.size() != ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(found[i])) != ext[i]) return false;
  }
  return true;
}

// What npm's launcher script leads to: the last "%dp0%\…" path it names,
// resolved from its folder; an .exe is the program, a JavaScript launcher
// is its package, whose binary package is then looked for.
std::optional<Path> behind_launcher(const Context& ctx, const Path& launcher) {
  std::string text;
  if (ctx.fs.read_small_file(launcher, kMaxLauncherBytes, &text)) return std::nullopt;
  constexpr std::string_view kMark = "\"%dp0%\\";
  std::optional<std::string> target;
  // The last match wins because npm's script names "%dp0%\node.exe" before the launcher it runs. A
  // quote that is never closed ends the search and keeps the target found so far.
  for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1)) {
    const std::size_t from = at + kMark.size();
    const std::size_t to = text.find('"', from);
    if (to == std::string::npos) break;
    target = text.substr(from, to - from);
  }
  if (!target) return std::nullopt;
  // Forward slashes split into path components on every system, backslashes only on Windows.
  for (char& c : *target) c = c == '\\' ? '/' : c;
  const Path program = (launcher.parent_path() / path_from_utf8(*target)).lexically_normal();
  if (has_extension(program, ".exe")) {
    // A missing .exe ends the search here; the binary packages are tried only for a launcher that
    // is not an .exe.
    return is_program(ctx, program) ? std::optional<Path>(program) : std::nullopt;
  }
  const Path package = program.parent_path().parent_path();  // <package>/bin/opencode
  // The binary package may be nested in the launcher's package or lie beside it. For
  // node_modules/x/bin/opencode these are node_modules/x/node_modules and node_modules.
  for (const Path& modules : {package / "node_modules", package.parent_path()}) {
    for (std::string_view name : kWindowsBinaryPackages) {
      const Path binary = modules / path_from_utf8(std::string(name)) / "bin" / "opencode.exe";
      if (is_program(ctx, binary)) return binary;
    }
  }
  return std::nullopt;
}

std::optional<Path> in_folder(const Context& ctx, const Path& folder) {
  // Joined to an empty folder, the name would be looked up in the current folder.
  if (folder.empty()) return std::nullopt;
  for (const std::string& name : command_file_names("opencode")) {
    const Path candidate = folder / name;
    if (!is_program(ctx, candidate)) continue;
    if (has_extension(candidate, ".cmd")) {
      // A launcher that leads to no program is not returned itself; the next file name in this
      // folder gets its turn.
      if (auto program = behind_launcher(ctx, candidate)) return program;
      continue;
    }
    return candidate;
  }
  return std::nullopt;
}

// npm's global prefix as npm itself would take it: its variable, else the
// `prefix=` of ~/.npmrc, else the system's default.
std::optional<Path> npm_prefix(const Context& ctx, const std::optional<Path>& home) {
  for (std::string_view name : {"NPM_CONFIG_PREFIX", "npm_config_prefix"}) {
    // A variable set to empty text counts as unset.
    if (auto value = ctx.env.variable(name); value && !value->empty()) return Path(*value);
  }
  if (home) {
    std::string rc;
    // An unreadable .npmrc is no failure: the search goes on with the default prefix.
    if (!ctx.fs.read_small_file(*home / ".npmrc", kMaxLauncherBytes, &rc)) {
      std::size_t at = 0;
      while (at < rc.size()) {
        std::size_t end = rc.find('\n', at);
        if (end == std::string::npos) end = rc.size();
        std::string line = rc.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // The line "prefix = ~/npm" has been trimmed to the key "prefix" and the value "~/npm" by
        // now, and gives the folder npm under the home.
        if (key != "prefix" || value.empty()) continue;
        if (value.rfind("~/", 0) == 0) return *home / path_from_utf8(value.substr(2));
        return path_from_utf8(value);
      }
    }
  }
  return npm_default_prefix(ctx.env);
}

}  // namespace

std::optional<Path> find_opencode(const Context& ctx) {
  if (auto path = ctx.env.variable("PATH")) {
    const auto separator = static_cast<Native::value_type>(path_list_separator());
    std::size_t at = 0;
    // For "/a::/b" the entries start at 0, 3 and 4; the last step sets `at` to 7, past the size of
    // 6, and ends the loop.
    while (at <= path->size()) {
      std::size_t end = path->find(separator, at);
      if (end == Native::npos) end = path->size();
      // An empty entry is the current folder, which no terminal of ours searches.
      if (end > at) {
        if (auto found = in_folder(ctx, Path(path->substr(at, end - at)))) return found;
      }
      at = end + 1;
    }
  }
  std::optional<Path> home;
  // Without a home directory, .npmrc and .opencode/bin are both left out, but the default npm
  // prefix is still tried.
  if (Result<Path> h = ctx.env.home_directory()) home = *h;
  if (auto prefix = npm_prefix(ctx, home)) {
    if (auto found = in_folder(ctx, npm_command_folder(*prefix))) return found;
  }
  if (home) return in_folder(ctx, *home / ".opencode" / "bin");
  return std::nullopt;
}

std::optional<OpenCodeVersion> parse_opencode_version(std::string_view output) {
  for (std::size_t at = 0; at < output.size(); ++at) {
    // Each digit that begins a number is tried as a start. In "node 18, opencode 1.0.3" the 18
    // fails for want of a dot, and the scan goes on to 1.0.3.
    if (!std::isdigit(static_cast<unsigned char>(output[at]))) continue;
    // Inside a longer number ("11.2.3" read from its second digit) is no start.
    if (at > 0 &&
        (std::isdigit(static_cast<unsigned char>(output[at - 1])) || output[at - 1] == '.'))
      continue;
    std::array<long, 3> parts{};
    std::size_t pos = at;
    bool ok = true;
    for (std::size_t k = 0; k < 3 && ok; ++k) {
      if (k > 0) {
        ok = pos < output.size() && output[pos] == '.';
        ++pos;
      }
      std::size_t digits = 0;
      // At most six digits are taken per part, so a part stays within 999999 and fits the int it
      // is cast to below.
      while (ok && pos < output.size() && std::isdigit(static_cast<unsigned char>(output[pos])) &&
             digits < 6) {
        parts[k] = parts[k] * 10 + (output[pos] - '0');
        ++pos;
        ++digits;
      }
      ok = ok && digits > 0;
    }
    if (!ok) continue;
    OpenCodeVersion v;
    // Only the three numbers are kept: "1.2.3-beta" gives "1.2.3".
    v.text = std::string(output.substr(at, pos - at));
    v.major = static_cast<int>(parts[0]);
    v.minor = static_cast<int>(parts[1]);
    v.patch = static_cast<int>(parts[2]);
    // Any other major number leaves `line` at its initial value.
    if (v.major == 1) v.line = OpenCodeLine::kOne;
    if (v.major == 2) v.line = OpenCodeLine::kTwo;
    return v;
  }
  return std::nullopt;
}

}  // namespace keyloom::opencode
