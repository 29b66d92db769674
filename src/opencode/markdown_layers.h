// The agents and commands OpenCode reads from markdown files in each of its
// configuration folders: agent/, agents/ and mode/ hold agents (a mode is a
// primary agent), command/ and commands/ hold commands; the file's name
// without ".md" is the name. Of each file only the front matter counts (the
// "key: value" lines between a first "---" line and the next), and of that
// only what decides the model in effect and whether OpenCode starts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "opencode/document.h"
#include "opencode/engine.h"

namespace keyloom::opencode {

// A folder's markdown files beyond this many are not read.
inline constexpr std::size_t kMaxMarkdownFiles = 256;

struct MarkdownLayer {
  std::filesystem::path file;
  std::optional<Document> doc;  // {"agent": {name: {...}}}, or nothing
  std::string unreadable;       // why Keyloom cannot read it
  std::string broken;           // why OpenCode refuses it
};

// The folder's markdown agents and commands, one layer per file, in the
// order OpenCode merges them; a layer whose `unreadable` says so stands for
// the files past kMaxMarkdownFiles.
std::vector<MarkdownLayer> markdown_layers(const Context& ctx, const std::filesystem::path& folder);

// The front matter's top-level "key: value" pairs, quotes taken off; nothing
// when the text has no front matter.
std::optional<std::vector<std::pair<std::string, std::string>>> front_matter(std::string_view text);

}  // namespace keyloom::opencode
