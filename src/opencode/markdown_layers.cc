/*
 * Turns the markdown files of one configuration folder into an ordered list of layers that can be
 * merged like JSON ones. markdown_layers walks the subfolders in table order and reads each file;
 * layer_of passes the text to front_matter and keeps the few keys that matter. A layer ends up
 * with a document, a reason OpenCode refuses the file, or a reason it could not be read. Files
 * that contribute none of these are dropped. The order of the result carries meaning, so callers
 * must not re-sort it.
 */
#include "opencode/markdown_layers.h"

#include <algorithm>

#include "base/path_text.h"
#include "opencode/jsonc.h"
#include "opencode/key_rule.h"
#include "opencode/messages.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// Decides which keys layer_of looks at: agent files may set their own mode, mode files are fixed
// to "primary", and command files are checked but never give a document.
enum class Holds { kAgents, kModes, kCommands };

struct Subfolder {
  const char* name;
  Holds holds;
};

// In OpenCode's order: a later file of the same name wins.
constexpr Subfolder kSubfolders[] = {{"agent", Holds::kAgents},
                                     {"agents", Holds::kAgents},
                                     {"mode", Holds::kModes},
                                     {"command", Holds::kCommands},
                                     {"commands", Holds::kCommands}};

// Strips one matching pair of quotes and leaves escapes inside untouched. The size check keeps a
// lone quote from counting as both its opening and its closing.
std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// `pos` must not exceed text.size(), or substr throws. The last line leaves it at size + 1, which
// is how front_matter's loop ends: for "a\nb" it goes 0, 2, 4.
std::string_view next_line(std::string_view text, std::size_t& pos) {
  const std::size_t end = std::min(text.find('\n', pos), text.size());
  std::string_view line = text.substr(pos, end - pos);
  pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Matches the exact lower-case words; "True" or "yes" is not a boolean here.
std::optional<bool> yaml_bool(std::string_view value) {
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

// The front matter as OpenCode takes it into the configuration, or why it refuses it.
std::optional<Document> layer_of(std::string_view name, Holds holds, std::string_view text,
                                 std::string* broken) {
  const auto pairs = front_matter(text);
  Document entry = Document::object();
  if (holds == Holds::kModes) entry["mode"] = "primary";
  for (const auto& [key, value] : pairs ? *pairs : decltype(*pairs){}) {
    if (holds == Holds::kCommands) {
      // "subtask: yes" ends here with `broken` set, which makes markdown_layers keep the layer
      // although it has no document.
      if (key == "subtask" && !yaml_bool(value)) {
        *broken = markdown_not_boolean(key, value);
        return std::nullopt;
      }
      continue;
    }
    // A "mode" key in a mode file is ignored, so the "primary" set above stands.
    if (key == "model" || (key == "mode" && holds == Holds::kAgents)) {
      entry[key] = value;
    } else if (key == "hidden" || key == "disable") {
      // A value that is not a boolean leaves the key out instead of refusing the file.
      if (std::optional<bool> flag = yaml_bool(value)) entry[key] = *flag;
    }
  }
  // No document and an empty `broken` tells the caller that the command file has nothing to
  // report.
  if (holds == Holds::kCommands) return std::nullopt;
  Document doc = Document::object();
  doc["agent"][std::string(name)] = std::move(entry);
  return doc;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> front_matter(
    std::string_view text) {
  // A UTF-8 byte order mark would otherwise keep the first line from equaling "---".
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t pos = 0;
  if (trim_white_space(next_line(text, pos)) != "---") return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  while (pos <= text.size()) {
    const std::string_view line = next_line(text, pos);
    if (trim_white_space(line) == "---") return out;
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '#') {
      continue;  // nested values and comments decide nothing here
    }
    // Splitting at the first colon keeps later ones in the value: "model: a/b:c" gives "model" and
    // "a/b:c".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    out.emplace_back(std::string(trim_white_space(line.substr(0, colon))),
                     std::string(unquote(trim_white_space(line.substr(colon + 1)))));
  }
  return std::nullopt;  // a front matter that never ends is plain text
}

std::vector<MarkdownLayer> markdown_layers(const Context& ctx, const path& folder) {
  std::vector<MarkdownLayer> out;
  // Counted across the subfolders together, including files that later yield no layer.
  std::size_t files = 0;
  for (const Subfolder& sub : kSubfolders) {
    std::vector<DirEntry> entries;
    if (ctx.fs.list_directory(folder / sub.name, &entries)) continue;
    // Directory listings come in no promised order; sorting makes the winner among merged files
    // the same on each run.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.path < b.path; });
    for (const DirEntry& entry : entries) {
      // The comparison is case-sensitive, so "x.MD" is passed over.
      if (entry.path.extension() != ".md") continue;
      MarkdownLayer layer;
      layer.file = entry.path;
      // The file after the limit becomes a marker naming its subfolder, and the return leaves the
      // remaining subfolders unread too.
      if (++files > kMaxMarkdownFiles) {
        layer.file = folder / sub.name;
        layer.unreadable = markdown_too_many(kMaxMarkdownFiles);
        out.push_back(std::move(layer));
        return out;
      }
      std::string bytes;
      if (std::error_code ec = ctx.fs.read_small_file(entry.path, kMaxLayerBytes, &bytes)) {
        if (is_not_found(ec) || ec == std::errc::not_supported) continue;  // gone, or a folder
        layer.unreadable = ec == std::errc::file_too_large ? layer_too_large() : error_text(ec);
      } else {
        layer.doc = layer_of(path_text(entry.path.stem()), sub.holds, bytes, &layer.broken);
        if (!layer.doc && layer.broken.empty()) continue;
      }
      out.push_back(std::move(layer));
    }
  }
  return out;
}

}  // namespace keyloom::opencode
