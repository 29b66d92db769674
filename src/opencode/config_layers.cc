#include "opencode/config_layers.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/path_text.h"
#include "opencode/build_config.h"
#include "opencode/config_references.h"
#include "opencode/config_search.h"
#include "opencode/jsonc.h"
#include "opencode/key_rule.h"
#include "opencode/messages.h"
#include "opencode/slots.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// A finding's value is one line of the window; long ones are cut.
constexpr std::size_t kMaxValueText = 120;
// Only what the findings and the model in effect depend on is merged: a
// large layer of other settings is not copied.
constexpr const char* kMergedMembers[] = {
    "model", "provider", "disabled_providers", "enabled_providers",
    "agent", "mode",     "default_agent"};

struct Layer {
  std::string source;             // display path, or the variable's name
  std::string where;              // how the notice names it
  std::optional<Document> doc;    // references resolved
  std::optional<Document> shown;  // as written, when that parses: what findings show
  std::string unreadable;         // why Keyloom cannot read it
  std::string broken;             // why OpenCode refuses it
  bool ours = false;
  bool before_ours = false;
};

// One member Keyloom writes: where it is and how a finding names it.
struct Owned {
  std::string pointer;
  std::string member;
  bool is_key = false;
  bool is_models = false;
};

std::vector<Owned> owned_members() {
  std::vector<Owned> out;
  for (const Slot& slot : slots()) {
    const std::string id(slot.provider_id);
    const std::string base = "/provider/" + id;
    const std::string name = "provider." + id;
    out.push_back({base + "/options/baseURL", name + ".options.baseURL"});
    out.push_back({base + "/options/apiKey", name + ".options.apiKey", true});
    out.push_back({base + "/npm", name + ".npm"});
    out.push_back({base + "/models", name + ".models", false, true});
  }
  return out;
}

std::string pointer_token(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string cut(std::string text) {
  if (text.size() <= kMaxValueText) return text;
  std::size_t at = kMaxValueText;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text + "…";
}

std::string value_text(const Document& value, bool is_key) {
  if (is_key && value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return "\"" + (is_reference(text) ? cut(text) : mask_key(text)) + "\"";
  }
  return cut(value.dump(-1, ' ', false, Document::error_handler_t::replace));
}

// Objects member by member, everything else replaced: how OpenCode merges.
void merge_into(Document& target, const Document& layer) {
  if (!target.is_object() || !layer.is_object()) {
    target = layer;
    return;
  }
  for (auto it = layer.begin(); it != layer.end(); ++it) {
    auto found = target.find(it.key());
    if (found == target.end()) {
      target[it.key()] = it.value();
    } else {
      merge_into(*found, it.value());
    }
  }
}

std::string reads(const Layer& layer) { return also_reads(layer.where); }

Override finding(const Layer& layer, std::string member, std::string value, std::string_view effect,
                 Override::Effect kind = Override::Effect::kOverrides) {
  Override o{layer.source, std::move(member), std::move(value), {}, kind};
  o.notice = member_notice(reads(layer), o.member, effect);
  return o;
}

std::optional<Document> parse_layer(std::string_view text, std::string* why) {
  std::optional<Document> doc = parse_jsonc(text);
  if (!doc) {
    *why = not_valid_json();
  } else if (!doc->is_object()) {
    *why = not_json_object();
    doc.reset();
  }
  return doc;
}

class LayerReader {
 public:
  LayerReader(const Context& ctx, const ConfigLocation& location)
      : ctx_(ctx), home_(location.home) {}

  void add(const LayerSource& source, const Document* ours) {
    if (source.ours) {
      add_ours(*source.file, ours);
      return;
    }
    if (!source.file) {
      Layer layer;
      layer.source = source.variable;
      layer.where = variable_layer(source.variable);
      read_into(layer, source.text, source.base_dir);
      push(std::move(layer));
      return;
    }
    const path& file = *source.file;
    std::string bytes;
    const std::error_code ec = ctx_.fs.read_small_file(file, kMaxLayerBytes, &bytes);
    // Most layers do not exist; neither their display text nor their place
    // among the files seen is ever needed.
    if (ec && is_not_found(ec)) return;
    if (!seen_.insert(file.lexically_normal()).second) return;
    Layer layer;
    layer.source = display_path(home_, file);
    layer.where = layer.source;
    if (!source.variable.empty()) {
      layer.where += named_by_variable(source.variable);
    } else if (source.managed) {
      layer.where = managed_layer(layer.source);
    }
    if (ec) {
      if (ec == std::errc::file_too_large) {
        layer.unreadable = layer_too_large();
      } else if (ec == std::errc::not_supported) {
        layer.unreadable = not_regular_file();
      } else {
        layer.unreadable = unreadable(error_text(ec));
      }
    } else {
      read_into(layer, bytes, source.base_dir);
    }
    push(std::move(layer));
  }

  std::vector<Layer> take() { return std::move(layers_); }

 private:
  void add_ours(const path& file, const Document* ours) {
    seen_.insert(file.lexically_normal());
    Layer layer;
    layer.source = display_path(home_, file);
    layer.where = layer.source;
    layer.ours = true;
    if (ours != nullptr) {
      layer.shown = *ours;
      const std::string text = ours->dump();
      if (has_references(text)) {
        read_into(layer, text, file.parent_path());
      } else {
        layer.doc = *ours;
      }
    }
    seen_ours_ = true;
    layers_.push_back(std::move(layer));
  }

  void push(Layer layer) {
    layer.before_ours = !seen_ours_;
    layers_.push_back(std::move(layer));
  }

  void read_into(Layer& layer, std::string_view bytes, const path& base_dir) {
    if (bytes.size() > kMaxLayerBytes) {
      layer.unreadable = layer_too_large();
      return;
    }
    if (!has_references(bytes)) {
      layer.doc = parse_layer(bytes, &layer.broken);
      if (layer.doc && !layer.ours) layer.shown = layer.doc;
      return;
    }
    Result<std::string> resolved = resolve_references(ctx_, bytes, base_dir, home_);
    if (!resolved) {
      layer.broken = resolved.error();
      return;
    }
    layer.doc = parse_layer(*resolved, &layer.broken);
    if (!layer.ours) {
      std::string ignored;
      layer.shown = parse_layer(bytes, &ignored);
    }
  }

  const Context& ctx_;
  path home_;
  std::set<path> seen_;
  bool seen_ours_ = false;
  std::vector<Layer> layers_;
};

std::vector<Layer> read_layers(const Context& ctx, const ConfigLocation& location,
                               const Document* ours, LayerScope scope, OpenCodeLine line) {
  LayerReader reader(ctx, location);
  for (const LayerSource& source : layer_sources(ctx, location, scope, line)) {
    reader.add(source, ours);
  }
  return reader.take();
}

Document merge_layers(const std::vector<Layer>& layers) {
  Document merged = Document::object();
  for (const Layer& layer : layers) {
    if (!layer.doc) continue;
    for (const char* member : kMergedMembers) {
      auto it = layer.doc->find(member);
      if (it == layer.doc->end()) continue;
      if (!merged.contains(member)) merged[member] = nullptr;
      merge_into(merged[member], *it);
    }
  }
  // Legacy "mode" entries are primary agents.
  if (const Document* modes = lookup(merged, "/mode"); modes != nullptr && modes->is_object()) {
    Document agents = merged.contains("agent") ? merged["agent"] : Document::object();
    for (auto it = modes->begin(); it != modes->end(); ++it) {
      Document entry = it.value();
      if (entry.is_object()) entry["mode"] = "primary";
      if (!agents.is_object()) agents = Document::object();
      if (!agents.contains(it.key())) agents[it.key()] = Document::object();
      merge_into(agents[it.key()], entry);
    }
    merged["agent"] = std::move(agents);
  }
  return merged;
}

// The last layer that sets `pointer` (or "/mode/…" for an agent), and its value as written.
const Layer* setter(const std::vector<Layer>& layers, const std::string& pointer,
                    const std::string& alternative = {}) {
  const Layer* found = nullptr;
  for (const Layer& layer : layers) {
    if (!layer.doc) continue;
    if (lookup(*layer.doc, pointer) != nullptr ||
        (!alternative.empty() && lookup(*layer.doc, alternative) != nullptr)) {
      found = &layer;
    }
  }
  return found;
}

std::string shown_value(const Layer& layer, const std::string& pointer, const Document& resolved,
                        bool is_key) {
  const Document* as_written = layer.shown ? lookup(*layer.shown, pointer) : nullptr;
  return value_text(as_written != nullptr ? *as_written : resolved, is_key);
}

bool agent_usable(const Document& agents, const std::string& name) {
  const Document* agent = lookup(agents, "/" + pointer_token(name));
  if (agent == nullptr) return name == "build" || name == "plan";
  if (!agent->is_object()) return true;
  const Document* disable = lookup(*agent, "/disable");
  const Document* mode = lookup(*agent, "/mode");
  const Document* hidden = lookup(*agent, "/hidden");
  return !(disable != nullptr && *disable == true) && !(mode != nullptr && *mode == "subagent") &&
         !(hidden != nullptr && *hidden == true);
}

// The agent OpenCode starts with: default_agent, else the first primary
// agent left (its own "build", then "plan").
std::string default_agent(const Document& merged) {
  const Document* chosen = lookup(merged, "/default_agent");
  if (chosen != nullptr && chosen->is_string()) return chosen->get<std::string>();
  const Document* agents = lookup(merged, "/agent");
  static const Document kNone = Document::object();
  const Document& all = agents != nullptr && agents->is_object() ? *agents : kNone;
  for (const char* name : {"build", "plan"}) {
    if (agent_usable(all, name)) return name;
  }
  return "build";
}

struct ModelChoice {
  std::string text;
  std::string member;
  const Layer* layer = nullptr;
};

ModelChoice model_in_effect(const std::vector<Layer>& layers, const Document& merged) {
  const std::string agent = pointer_token(default_agent(merged));
  const std::string agent_pointer = "/agent/" + agent + "/model";
  const Document* from_agent = lookup(merged, agent_pointer);
  if (from_agent != nullptr && from_agent->is_string()) {
    return {from_agent->get<std::string>(), "agent." + default_agent(merged) + ".model",
            setter(layers, agent_pointer, "/mode/" + agent + "/model")};
  }
  const Document* model = lookup(merged, "/model");
  if (model != nullptr && model->is_string()) {
    return {model->get<std::string>(), "model", setter(layers, "/model")};
  }
  return {};
}

bool provider_hidden(const Document& merged, const std::string& id) {
  const Document* disabled = lookup(merged, "/disabled_providers");
  if (disabled != nullptr && disabled->is_array() &&
      std::find(disabled->begin(), disabled->end(), Document(id)) != disabled->end()) {
    return true;
  }
  const Document* enabled = lookup(merged, "/enabled_providers");
  return enabled != nullptr && (!enabled->is_array() || std::find(enabled->begin(), enabled->end(),
                                                                  Document(id)) == enabled->end());
}

// The model ids `theirs` adds to `mine` when it keeps every one of mine as it
// is; nothing when it changes or drops one.
std::optional<std::vector<std::string>> added_models(const Document& mine, const Document& theirs) {
  if (!mine.is_object() || !theirs.is_object()) return std::nullopt;
  for (auto it = mine.begin(); it != mine.end(); ++it) {
    auto found = theirs.find(it.key());
    if (found == theirs.end() || *found != it.value()) return std::nullopt;
  }
  std::vector<std::string> added;
  for (auto it = theirs.begin(); it != theirs.end(); ++it) {
    if (!mine.contains(it.key())) added.push_back(it.key());
  }
  return added;
}

void unreadable_findings(const std::vector<Layer>& layers, std::vector<Override>& found) {
  for (const Layer& layer : layers) {
    if (layer.ours) continue;
    if (!layer.broken.empty()) {
      Override o{layer.source, {}, {}, {}, Override::Effect::kBreaks};
      o.notice = breaks_opencode(reads(layer), layer.broken);
      found.push_back(std::move(o));
    } else if (!layer.unreadable.empty()) {
      Override o{layer.source, {}, {}, {}, Override::Effect::kUnknown};
      if (layer.before_ours) {
        o.effect = Override::Effect::kInfo;
        o.notice = unreadable_before_ours(reads(layer), layer.unreadable);
      } else {
        o.notice = unreadable_may_override(reads(layer), layer.unreadable);
      }
      found.push_back(std::move(o));
    }
  }
}

// The findings in the order of the layers they name.
std::vector<Override> in_layer_order(const std::vector<Layer>& layers,
                                     std::vector<Override> found) {
  auto index = [&](const Override& o) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (layers[i].source == o.source) return i;
    }
    return layers.size();
  };
  std::stable_sort(found.begin(), found.end(),
                   [&](const Override& a, const Override& b) { return index(a) < index(b); });
  return found;
}

std::vector<Override> find_overrides(const std::vector<Layer>& layers, const Document* mine,
                                     const Document& merged, const ModelChoice& model) {
  std::vector<Override> found;
  unreadable_findings(layers, found);
  if (mine == nullptr) return found;

  const Document* my_model = lookup(*mine, "/model");
  if (my_model != nullptr && my_model->is_string() && model.layer != nullptr &&
      !model.layer->ours && model.text != my_model->get_ref<const std::string&>()) {
    const std::string pointer = model.member == "model"
                                    ? "/model"
                                    : "/agent/" + pointer_token(default_agent(merged)) + "/model";
    found.push_back(finding(*model.layer, model.member,
                            shown_value(*model.layer, pointer, Document(model.text), false),
                            overrides_ours()));
  }
  for (const Owned& member : owned_members()) {
    const Document* my_value = lookup(*mine, member.pointer);
    if (my_value == nullptr) continue;
    const Document* in_effect = lookup(merged, member.pointer);
    if (in_effect != nullptr && *in_effect == *my_value) continue;
    const Layer* by = setter(layers, member.pointer);
    if (by == nullptr || by->ours) continue;
    if (member.is_models && in_effect != nullptr) {
      if (auto added = added_models(*my_value, *in_effect); added && !added->empty()) {
        found.push_back(finding(*by, member.member,
                                shown_value(*by, member.pointer, *in_effect, false),
                                adds_models(list_names(*added)), Override::Effect::kInfo));
        continue;
      }
    }
    found.push_back(finding(
        *by, member.member,
        in_effect != nullptr ? shown_value(*by, member.pointer, *in_effect, member.is_key) : "null",
        overrides_ours()));
  }
  for (std::string_view list : {"disabled_providers", "enabled_providers"}) {
    const Layer* by = setter(layers, "/" + std::string(list));
    if (by == nullptr) continue;
    const Document& value = merged[std::string(list)];
    std::vector<std::string> hidden;
    for (const Slot& slot : slots()) {
      if (lookup(*mine, "/provider/" + std::string(slot.provider_id)) == nullptr) continue;
      bool listed = false;
      if (value.is_array()) {
        listed = std::find(value.begin(), value.end(), Document(std::string(slot.provider_id))) !=
                 value.end();
      }
      if (list == "disabled_providers" ? listed : !listed) hidden.emplace_back(slot.provider_id);
    }
    if (hidden.empty()) continue;
    const std::string names = list_names(hidden);
    const std::string effect =
        list == "disabled_providers" ? disables_providers(names) : omits_providers(names);
    found.push_back(finding(*by, std::string(list), value_text(value, false), effect));
  }
  return found;
}

void describe_model(const Document& merged, const ModelChoice& choice, OpenCodeView& view) {
  if (choice.text.empty()) return;
  view.model = choice.text;
  view.model_member = choice.member;
  view.model_source = choice.layer != nullptr ? choice.layer->source : std::string();
  const std::size_t slash = view.model.find('/');
  const std::string provider = view.model.substr(0, slash);
  const std::string id = slash == std::string::npos ? std::string() : view.model.substr(slash + 1);
  const Document* name = lookup(merged, model_name_pointer(provider, id));
  view.model_name = name != nullptr && name->is_string() ? name->get<std::string>() : view.model;
  for (const Slot& slot : slots()) {
    if (slot.provider_id != provider) continue;
    const Document* key = lookup(merged, api_key_pointer(provider));
    const bool has_key = key != nullptr && key->is_string() &&
                         check_key(slot.label, key->get_ref<const std::string&>()).is_key();
    const Document* models = lookup(merged, models_pointer(provider));
    const bool listed = models != nullptr && models->is_object() && models->contains(id);
    view.model_unusable = !has_key || !listed || provider_hidden(merged, provider);
  }
}

}  // namespace

bool is_problem(const Override& found) { return found.effect != Override::Effect::kInfo; }

OpenCodeView inspect_layers(const Context& ctx, const ConfigLocation& location,
                            const Document* ours, LayerScope scope, OpenCodeLine line) {
  const std::vector<Layer> layers = read_layers(ctx, location, ours, scope, line);
  const Document merged = merge_layers(layers);
  const ModelChoice model = model_in_effect(layers, merged);
  const Layer* mine = nullptr;
  for (const Layer& layer : layers) {
    if (layer.ours && layer.doc) mine = &layer;
  }
  OpenCodeView view;
  view.overrides = in_layer_order(
      layers, find_overrides(layers, mine != nullptr ? &*mine->doc : nullptr, merged, model));
  describe_model(merged, model, view);
  return view;
}

Result<OpenCodeView> inspect_config(const Context& ctx, LayerScope scope, OpenCodeLine line) {
  std::optional<Document> ours;
  if (Result<ConfigLocation> location = resolve_config_dir(ctx.env)) {
    std::string bytes;
    if (!ctx.fs.read_file(config_file_path(location->dir), &bytes)) ours = parse_jsonc(bytes);
  }
  return inspect_config(ctx, ours, scope, line);
}

Result<OpenCodeView> inspect_config(const Context& ctx, const std::optional<Document>& ours,
                                    LayerScope scope, OpenCodeLine line) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  TRY(location);
  const bool usable = ours && ours->is_object() && nesting_within(*ours, kMaxJsoncDepth);
  return inspect_layers(ctx, *location, usable ? &*ours : nullptr, scope, line);
}

std::optional<EffectiveModel> effective_model(const OpenCodeView& view,
                                              const std::string& written) {
  if (view.model.empty() || (view.model == written && !view.model_unusable)) return std::nullopt;
  return EffectiveModel{view.model, view.model_name, view.model_source, !view.model_unusable};
}

}  // namespace keyloom::opencode
