// The configuration engine's two commands, as the command line and the
// window's bridge call them. Everything else in src/opencode serves these.
// Their records as JSON are in engine_json.h: a unit that only runs the
// engine does not compile nlohmann::json.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/files/file_system.h"
#include "platform/system/environment.h"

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
  // The file's apiKey holds an OpenCode reference ({env:…}, {file:…}):
  // not taken for a key, since OpenCode would send a local secret with it.
  bool key_holds_reference = false;
};

struct ConfigState {
  std::string path;
  std::string display_path;
  bool exists = false;
  std::vector<SlotState> slots;
  // The file exists but is not strict JSON (comments, trailing commas, or
  // not JSON at all), so no saved key could be read from it.
  bool not_strict_json = false;
  // ... because it nests deeper than anything read (document.h's kMaxNesting).
  bool too_deep = false;
  // Why a file that is there could not be read (a directory, too large, no
  // permission); the window shows it at start, as the reason a write will fail.
  std::optional<std::string> unreadable;
  // What was read (fingerprint.h), for apply_config to check it again.
  std::string fingerprint;
};

// A configuration layer that OpenCode reads besides the file Keyloom writes
// and whose setting wins over it; or a layer that could not be read (then
// `member` and `value` are empty); or something worth knowing that changes
// nothing of what Keyloom wrote.
struct Override {
  enum class Effect {
    kOverrides,  // OpenCode uses this instead of what Keyloom wrote
    kUnknown,    // Keyloom cannot read a layer that could override it
    kBreaks,     // OpenCode refuses the layer, and with it the whole configuration
    kInfo,       // no change to Keyloom's settings (models added, a layer read before)
  };
  std::string source;  // display path, or the environment variable's name
  std::string member;  // e.g. "model", "provider.lumox-openai.options.baseURL"
  std::string value;   // compact JSON; an API key masked, a {env:…} reference shown
  std::string notice;  // the one-line sentence the window shows
  Effect effect = Effect::kOverrides;
};

// The model OpenCode will use when it is not the one Keyloom wrote.
struct EffectiveModel {
  std::string id;      // "provider/model"
  std::string name;    // its display name
  std::string source;  // where it is set
  bool usable = true;  // false when its provider has no key or is hidden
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
  // Layers that override what was written (those that depend on no project
  // folder, unless the caller asks for the working directory's as well).
  std::vector<Override> overrides;
  // What the replaced file held that the new one does not: top-level members
  // and providers ("mcp", "provider.myrelay"), deeper members by dotted path.
  std::vector<std::string> not_carried;
  // Display path of the copy of the replaced file kept outside the backup
  // rotation, when it held settings of the user's own.
  std::optional<std::string> kept_copy;
  // Sentences about how the file was written, for the user to read: through
  // a symbolic link, under one of several names, beside another program's
  // save that was kept aside.
  std::vector<std::string> notices;
  // Set when the layers make OpenCode use another model than `model`, or
  // leave it no key.
  std::optional<EffectiveModel> effective_model;
  // What the file holds now (fingerprint.h): the `shown` of the next write.
  std::string fingerprint;
};

// Which configuration layers are looked at: the window knows no project
// folder; the command line also reads the working directory's.
enum class LayerScope { kUser, kUserAndProject };

// Slot id -> field text as typed. Only "gemini", "openai", "claude" are read.
using Keys = std::map<std::string, std::string>;

Result<ConfigState> load_state(const Context& ctx);
// The same, also handing over the file's document as OpenCode reads it
// (comments and trailing commas allowed; nothing when it is missing, not
// such a text, or nested deeper than the layers are), so that the command
// line compares the other layers with it without reading the file twice.
Result<ConfigState> load_state(const Context& ctx, std::optional<nlohmann::ordered_json>* as_read);
// With `shown` (a ConfigState's fingerprint), nothing is written unless the
// file still holds what that load_state read: else it fails with
// file_changed_since_shown() (messages.h), the file as it was.
Result<ApplyResult> apply_config(const Context& ctx, const Keys& keys,
                                 LayerScope scope = LayerScope::kUser,
                                 const std::optional<std::string>& shown = std::nullopt);

}  // namespace keyloom::opencode
