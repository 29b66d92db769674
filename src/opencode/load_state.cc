// load_state: where the configuration file is, whether it exists, and the
// keys it already holds for the three slots. Only reads.
#include <string>
#include <system_error>

#include "base/path_text.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/engine_json.h"
#include "opencode/fingerprint.h"
#include "opencode/jsonc.h"
#include "opencode/key_rule.h"
#include "opencode/location.h"
#include "opencode/slots.h"
#include "opencode/template.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

Result<ConfigState> load_state(const Context& ctx) { return load_state(ctx, nullptr); }

// When given, `as_read` ends up holding the strict document, or the JSONC reading of a file that
// strict parsing refuses, or nothing when the file is unread, unparsable or nested past
// kMaxJsoncDepth.
Result<ConfigState> load_state(const Context& ctx, std::optional<Document>* as_read) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  // The one failure passed to the caller; a failed read further down only shows in the state's
  // fields.
  TRY(location);
  const std::filesystem::path file = config_file_path(location->dir);

  // Unreadable counts as absent, and what is not JSON as holding no keys:
  // neither stops the form from showing.
  std::optional<Document> existing;
  std::string bytes;
  const std::error_code read_failed = ctx.fs.read_file(file, &bytes);
  const bool exists = !read_failed;
  bool too_deep = false;
  if (exists) existing = parse_strict(without_byte_order_mark(bytes), &too_deep);
  // Taken over the raw bytes, byte-order mark included, although the parser above skips the mark.
  const std::string seen =
      fingerprint(exists ? std::optional<std::string_view>(bytes) : std::nullopt);
  // This has to run before `bytes` is cleared; the strict document is handed over only at the end,
  // since the slots still look their keys up in it.
  if (as_read != nullptr) {
    as_read->reset();
    if (exists && !existing) *as_read = parse_jsonc(bytes);
  }
  bytes.clear();

  const Document tmpl = builtin_template();
  ConfigState state;
  state.path = path_text(file);
  state.display_path = display_path(location->home, file);
  state.exists = exists;
  state.not_strict_json = exists && !existing;
  state.too_deep = too_deep;
  state.fingerprint = seen;
  // A missing file sets no error text here; another failure, such as denied access, does, though
  // `exists` is false for both.
  if (read_failed && !is_not_found(read_failed)) state.unreadable = error_text(read_failed);
  for (const Slot& slot : slots()) {
    SlotState s{std::string(slot.id), std::string(slot.label), model_names(tmpl, slot.provider_id),
                std::nullopt, false};
    if (existing) {
      const Document* key = lookup(*existing, api_key_pointer(slot.provider_id));
      if (key != nullptr && key->is_string()) {
        // An empty or malformed key leaves `saved_key` unset, and the error message is dropped.
        KeyOutcome outcome = check_key(slot.label, key->get_ref<const std::string&>());
        if (outcome.is_key()) s.saved_key = std::move(outcome.text);
        // Asked of the raw text, because check_key refuses references: "{env:MY_KEY}" gives no
        // saved key but sets this flag.
        s.key_holds_reference = holds_reference(key->get_ref<const std::string&>());
      }
    }
    state.slots.push_back(std::move(s));
  }
  // Moving empties `existing`, so this stays after the last lookup.
  if (as_read != nullptr && existing && nesting_within(*existing, kMaxJsoncDepth)) {
    *as_read = std::move(existing);
  }
  return state;
}

// Saved keys go out in full, not through mask_key.
nlohmann::ordered_json to_json(const ConfigState& state) {
  nlohmann::ordered_json slots_json = nlohmann::ordered_json::array();
  for (const SlotState& s : state.slots) {
    nlohmann::ordered_json slot;
    slot["id"] = s.id;
    slot["label"] = s.label;
    slot["models"] = s.models;
    // A slot without a key still gets the member, as null.
    slot["savedKey"] = s.saved_key ? nlohmann::ordered_json(*s.saved_key) : nullptr;
    slots_json.push_back(std::move(slot));
  }
  nlohmann::ordered_json out;
  out["path"] = state.path;
  out["displayPath"] = state.display_path;
  out["exists"] = state.exists;
  out["slots"] = std::move(slots_json);
  out["notStrictJson"] = state.not_strict_json;
  return out;
}

}  // namespace keyloom::opencode
