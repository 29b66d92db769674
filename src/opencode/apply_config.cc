// apply_config: checks the keys, builds the configuration from the template
// and writes it, backing up a different old file first.
#include "base/path_text.h"
#include "opencode/build_config.h"
#include "opencode/config_layers.h"
#include "opencode/engine.h"
#include "opencode/engine_json.h"
#include "opencode/fingerprint.h"
#include "opencode/location.h"
#include "opencode/messages.h"
#include "opencode/slots.h"
#include "opencode/template.h"
#include "opencode/write_config.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

// Checks the keys, builds and serializes the document, writes it, then inspects the layers for the
// answer. A key error returns before the directory is created or the file written.
Result<ApplyResult> apply_config(const Context& ctx, const Keys& keys, LayerScope scope,
                                 const std::optional<std::string>& shown) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  TRY(location);
  const std::filesystem::path& dir = location->dir;
  const std::filesystem::path file = config_file_path(dir);

  SlotOutcomes outcomes;
  bool any_key = false;
  for (std::size_t i = 0; i < slots().size(); ++i) {
    // A slot missing from keys is checked as an empty text, the same as one left blank. Names in
    // keys that match no slot are ignored.
    auto it = keys.find(std::string(slots()[i].id));
    outcomes[i] = check_key(slots()[i].label, it == keys.end() ? std::string_view() : it->second);
    // Stops at the first bad key in slot order, so one error is reported even when several keys
    // are wrong.
    if (outcomes[i].is_error()) return Err(outcomes[i].text);
    any_key = any_key || outcomes[i].is_key();
  }
  // Single slots may be empty, but with none filled the call ends here and the existing file is
  // left as it is.
  if (!any_key) return Err(no_key_given());

  Document doc = build_config(outcomes);
  // Must run before default_model_name and serialize below, so that the answer and the written
  // text both carry the chosen model.
  choose_default_model(doc, outcomes);
  ApplyResult result;
  result.path = path_text(file);
  result.display_path = display_path(location->home, file);
  result.dir = path_text(dir);
  result.model = default_model_name(doc);
  // Serialized once: the same text goes to the write and into the fingerprint, so the two cannot
  // differ.
  const std::string text = serialize(doc);
  for (std::size_t i = 0; i < slots().size(); ++i) {
    if (outcomes[i].is_empty()) result.empty.emplace_back(slots()[i].label);
  }

  if (std::error_code ec = ctx.fs.create_directories(dir)) return Err(fs_failure(kCreate, dir, ec));

  Result<WriteOutcome> written =
      write_config_file(ctx, file, text, BuiltConfig{doc, text}, {}, shown);
  TRY(written);
  result.created = written->created;
  result.unchanged = written->unchanged;
  result.backup = std::move(written->backup);
  // Given in display form, while the backup above is passed on as the write reported it.
  if (written->own.kept_copy)
    result.kept_copy = display_path(location->home, *written->own.kept_copy);
  result.not_carried = std::move(written->own.not_carried);
  result.notices = std::move(written->notices);
  // Taken from the text in memory, without reading the file again, and set for an unchanged file
  // too.
  result.fingerprint = fingerprint(text);
  // Comes after the write and gets the new document, so overrides are reported against the
  // configuration just built.
  OpenCodeView view = inspect_layers(ctx, *location, &doc, scope);
  result.overrides = std::move(view.overrides);
  // A missing model and one that is not a string are both passed on as an empty string.
  const Document* written_model = lookup(doc, "/model");
  result.effective_model =
      effective_model(view, written_model != nullptr && written_model->is_string()
                                ? written_model->get<std::string>()
                                : std::string());
  return result;
}

// Absent optional values become null, so the page finds the same members in each answer. The
// fingerprint is not among them; system_engine adds it to the result.
nlohmann::ordered_json to_json(const ApplyResult& result) {
  nlohmann::ordered_json out;
  out["path"] = result.path;
  out["displayPath"] = result.display_path;
  out["dir"] = result.dir;
  out["backup"] = result.backup ? nlohmann::ordered_json(*result.backup) : nullptr;
  out["created"] = result.created;
  out["unchanged"] = result.unchanged;
  out["model"] = result.model;
  out["empty"] = result.empty;
  // Set to an array before the loop, because without overrides the member would otherwise be null
  // and not [].
  out["overrides"] = nlohmann::ordered_json::array();
  for (const Override& o : result.overrides) out["overrides"].push_back(to_json(o));
  out["notCarried"] = result.not_carried;
  out["keptCopy"] = result.kept_copy ? nlohmann::ordered_json(*result.kept_copy) : nullptr;
  out["notices"] = result.notices;
  out["effectiveModel"] = nullptr;
  if (result.effective_model) out["effectiveModel"] = to_json(*result.effective_model);
  return out;
}

// Each inner pair starts with a string, which makes the JSON library read the list as an object
// and not as an array.
nlohmann::ordered_json to_json(const EffectiveModel& model) {
  return {
      {"id", model.id}, {"name", model.name}, {"source", model.source}, {"usable", model.usable}};
}

nlohmann::ordered_json to_json(const Override& found) {
  nlohmann::ordered_json out;
  out["source"] = found.source;
  out["member"] = found.member;
  out["value"] = found.value;
  out["notice"] = found.notice;
  // Indexed by the enum's number, so the names must follow the order of its values: 0 gives
  // "overrides" and 2 gives "breaks". A new effect needs its name here, or the index runs past the
  // end.
  static constexpr const char* kEffects[] = {"overrides", "unknown", "breaks", "info"};
  out["effect"] = kEffects[static_cast<int>(found.effect)];
  return out;
}

}  // namespace keyloom::opencode
