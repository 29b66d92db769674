// The configuration engine's two commands, as the command line and the
// window's bridge call them. Everything else in src/opencode serves these.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace keyloom::opencode {

// The seams every command runs against: real ones in the program, fakes in tests.
struct Context {
  FileSystem& fs;
  Environment& env;
};
Context system_context();

struct SlotState {
  std::string id;
  std::string label;
  std::vector<std::string> models;
  std::optional<std::string> saved_key;
};

struct ConfigState {
  std::string path;
  std::string display_path;
  bool exists = false;
  std::vector<SlotState> slots;
};

struct ApplyResult {
  std::string path;
  std::string display_path;
  std::string dir;
  std::optional<std::string> backup;
  bool created = false;
  bool unchanged = false;
  std::string model;
  std::vector<std::string> empty;
};

// Slot id -> field text as typed. Only "gemini", "openai", "claude" are read.
using Keys = std::map<std::string, std::string>;

Result<ConfigState> load_state(const Context& ctx);
Result<ApplyResult> apply_config(const Context& ctx, const Keys& keys);

// The JSON objects the bridge sends to the page (member order matters).
nlohmann::ordered_json to_json(const ConfigState& state);
nlohmann::ordered_json to_json(const ApplyResult& result);

}  // namespace keyloom::opencode
