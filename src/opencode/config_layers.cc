#include "opencode/config_layers.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "base/path_text.h"
#include "opencode/build_config.h"
#include "opencode/jsonc.h"
#include "opencode/key_rule.h"
#include "opencode/slots.h"
#include "platform/file_system.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// A finding's value is one line of the window; long ones are cut.
constexpr std::size_t kMaxValueText = 120;
constexpr std::string_view kTooLarge = "超过 1 MiB";

struct Layer {
  std::string source;             // display path, or the variable's name
  std::string where;              // how the notice names it
  std::optional<Document> read;   // a layer read here
  const Document* doc = nullptr;  // `read`, or Keyloom's document; nothing when unreadable
  std::string unreadable;         // why `doc` is missing
  bool ours = false;
};

// One member Keyloom writes: where it is and how a finding names it.
struct Owned {
  std::string pointer;
  std::string member;
  bool is_key = false;
};

std::vector<Owned> owned_members() {
  std::vector<Owned> out{{"/model", "model", false}};
  for (const Slot& slot : slots()) {
    const std::string id(slot.provider_id);
    const std::string base = "/provider/" + id;
    const std::string name = "provider." + id;
    out.push_back({base + "/options/baseURL", name + ".options.baseURL", false});
    out.push_back({base + "/options/apiKey", name + ".options.apiKey", true});
    out.push_back({base + "/npm", name + ".npm", false});
    out.push_back({base + "/models", name + ".models", false});
  }
  return out;
}

std::string value_text(const Document& value, bool is_key) {
  if (is_key && value.is_string()) {
    return "\"" + mask_key(value.get_ref<const std::string&>()) + "\"";
  }
  std::string text = value.dump(-1, ' ', false, Document::error_handler_t::replace);
  if (text.size() > kMaxValueText) {
    std::size_t cut = kMaxValueText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "…";
  }
  return text;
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

Override finding(const Layer& layer, std::string member, std::string value,
                 std::string_view effect) {
  Override o{layer.source, std::move(member), std::move(value), {}};
  o.notice =
      "注意：OpenCode 还会读取 " + layer.where + "，其中的 " + o.member + std::string(effect);
  return o;
}

class LayerReader {
 public:
  LayerReader(const Context& ctx, const ConfigLocation& location)
      : ctx_(ctx), home_(location.home) {}

  void add_ours(const path& file, const Document* ours) {
    seen_.insert(file.lexically_normal());
    Layer layer;
    layer.source = display_path(home_, file);
    layer.doc = ours;
    layer.ours = true;
    layers_.push_back(std::move(layer));
  }

  // `variable`: the environment variable that names the file, if one does.
  void add_file(const path& file, std::string_view variable = {}) {
    std::string bytes;
    const std::error_code ec = ctx_.fs.read_small_file(file, kMaxLayerBytes, &bytes);
    // Most layers do not exist; neither their display text nor their place
    // among the files seen is ever needed.
    if (ec && is_not_found(ec)) return;
    if (!seen_.insert(file.lexically_normal()).second) return;
    Layer layer;
    layer.source = display_path(home_, file);
    layer.where = layer.source;
    if (!variable.empty()) layer.where += "（环境变量 " + std::string(variable) + " 指定）";
    if (ec) {
      if (ec == std::errc::file_too_large) {
        layer.unreadable = std::string(kTooLarge);
      } else if (ec == std::errc::not_supported) {
        layer.unreadable = "不是普通文件";
      } else {
        layer.unreadable = "读不出：" + error_text(ec);
      }
    } else {
      read_into(layer, bytes);
    }
    layers_.push_back(std::move(layer));
  }

  void add_text(std::string_view variable, std::string_view text) {
    Layer layer;
    layer.source = std::string(variable);
    layer.where = "环境变量 " + layer.source;
    read_into(layer, text);
    layers_.push_back(std::move(layer));
  }

  std::vector<Layer> take() {
    for (Layer& layer : layers_) {
      if (layer.read) layer.doc = &*layer.read;
    }
    return std::move(layers_);
  }

 private:
  static void read_into(Layer& layer, std::string_view bytes) {
    if (bytes.size() > kMaxLayerBytes) {
      layer.unreadable = std::string(kTooLarge);
      return;
    }
    std::optional<Document> doc = parse_jsonc(bytes);
    if (!doc) {
      layer.unreadable = "不是合法的 JSON";
    } else if (!doc->is_object()) {
      layer.unreadable = "不是 JSON 对象";
    } else {
      layer.read = std::move(doc);
    }
  }

  const Context& ctx_;
  path home_;
  std::set<path> seen_;
  std::vector<Layer> layers_;
};

std::optional<path> variable_path(const Context& ctx, std::string_view name) {
  std::optional<Environment::NativeString> value = ctx.env.variable(name);
  if (!value || value->empty()) return std::nullopt;
  path p(*value);
  if (p.is_relative()) {
    std::optional<path> cwd = ctx.env.working_directory();
    if (cwd) p = *cwd / p;
  }
  return p;
}

std::vector<Layer> read_layers(const Context& ctx, const ConfigLocation& location,
                               const Document* ours, LayerScope scope) {
  LayerReader reader(ctx, location);
  const path& dir = location.dir;
  reader.add_file(dir / "config.json");
  reader.add_ours(config_file_path(dir), ours);
  reader.add_file(dir / "opencode.jsonc");
  if (std::optional<path> file = variable_path(ctx, "OPENCODE_CONFIG")) {
    reader.add_file(*file, "OPENCODE_CONFIG");
  }
  if (scope == LayerScope::kUserAndProject) {
    if (std::optional<path> cwd = ctx.env.working_directory()) {
      reader.add_file(*cwd / "opencode.json");
      reader.add_file(*cwd / "opencode.jsonc");
    }
  }
  if (std::optional<path> extra = variable_path(ctx, "OPENCODE_CONFIG_DIR")) {
    reader.add_file(*extra / "opencode.json", "OPENCODE_CONFIG_DIR");
    reader.add_file(*extra / "opencode.jsonc", "OPENCODE_CONFIG_DIR");
  }
  if (std::optional<Environment::NativeString> text = ctx.env.variable("OPENCODE_CONFIG_CONTENT");
      text && !text->empty()) {
    reader.add_text("OPENCODE_CONFIG_CONTENT", native_string_text(*text));
  }
  return reader.take();
}

// The relay providers that the merged provider lists leave out, with the
// layer that set the list.
void check_provider_lists(const std::vector<Layer>& layers, const Document& ours,
                          std::vector<Override>& out) {
  for (std::string_view list : {"disabled_providers", "enabled_providers"}) {
    const Layer* setter = nullptr;
    for (const Layer& layer : layers) {
      if (layer.doc && layer.doc->contains(list)) setter = &layer;
    }
    if (setter == nullptr) continue;
    const Document& value = (*setter->doc)[std::string(list)];
    std::vector<std::string> hidden;
    for (const Slot& slot : slots()) {
      if (lookup(ours, "/provider/" + std::string(slot.provider_id)) == nullptr) continue;
      bool listed = false;
      if (value.is_array()) {
        listed = std::find(value.begin(), value.end(), Document(std::string(slot.provider_id))) !=
                 value.end();
      }
      if (list == "disabled_providers" ? listed : !listed) hidden.emplace_back(slot.provider_id);
    }
    if (hidden.empty()) continue;
    std::string names;
    for (const std::string& id : hidden) names += (names.empty() ? "" : "、") + id;
    const std::string effect = list == "disabled_providers"
                                   ? " 会让 OpenCode 不用 " + names + "。"
                                   : " 没有列出 " + names + "，OpenCode 不会用它们。";
    out.push_back(finding(*setter, std::string(list), value_text(value, false), effect));
  }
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

std::vector<Override> find_overrides(const std::vector<Layer>& layers, const Document* ours) {
  std::vector<Override> found;
  bool below_ours = true;
  std::vector<Owned> owned;  // built for the first layer that can override
  for (const Layer& layer : layers) {
    if (layer.ours) {
      below_ours = false;
      continue;
    }
    if (!layer.doc) {
      Override o{layer.source, {}, {}, {}};
      o.notice = "注意：OpenCode 还会读取 " + layer.where + "，但 Keyloom 读不出它（" +
                 layer.unreadable + "），无法确认其中有没有覆盖这里的设置。";
      found.push_back(std::move(o));
      continue;
    }
    // Only where this layer wins over Keyloom's file, and only what it wrote.
    if (ours == nullptr || below_ours) continue;
    if (owned.empty()) owned = owned_members();
    for (const Owned& member : owned) {
      const Document* mine = lookup(*ours, member.pointer);
      const Document* theirs = lookup(*layer.doc, member.pointer);
      if (mine == nullptr || theirs == nullptr) continue;
      Document merged = *mine;
      merge_into(merged, *theirs);
      if (merged == *mine) continue;
      found.push_back(
          finding(layer, member.member, value_text(*theirs, member.is_key), " 会覆盖这里的设置。"));
    }
  }
  if (ours != nullptr) check_provider_lists(layers, *ours, found);
  return found;
}

void find_effective_model(const std::vector<Layer>& layers, OpenCodeView& view) {
  Document merged = Document::object();
  for (const Layer& layer : layers) {
    if (!layer.doc) continue;
    // Only what the effective model and its provider depend on: a large file
    // of other settings is not copied.
    for (const char* member : {"model", "provider", "disabled_providers", "enabled_providers"}) {
      auto it = layer.doc->find(member);
      if (it == layer.doc->end()) continue;
      if (!merged.contains(member)) merged[member] = nullptr;
      merge_into(merged[member], *it);
    }
    const Document* model = lookup(*layer.doc, "/model");
    if (model != nullptr && model->is_string()) view.model_source = layer.source;
  }
  const Document* model = lookup(merged, "/model");
  if (model != nullptr && model->is_string()) {
    view.model = model->get<std::string>();
    view.model_name = default_model_name(merged);
    const std::string provider = view.model.substr(0, view.model.find('/'));
    for (const Slot& slot : slots()) {
      if (slot.provider_id != provider) continue;
      const Document* key = lookup(merged, api_key_pointer(provider));
      const bool has_key = key != nullptr && key->is_string() &&
                           check_key(slot.label, key->get_ref<const std::string&>()).is_key();
      view.model_unusable = !has_key || provider_hidden(merged, provider);
    }
  } else {
    view.model_source.clear();
  }
}

}  // namespace

OpenCodeView inspect_layers(const Context& ctx, const ConfigLocation& location,
                            const Document* ours, LayerScope scope) {
  const std::vector<Layer> layers = read_layers(ctx, location, ours, scope);
  OpenCodeView view;
  view.overrides = find_overrides(layers, ours);
  find_effective_model(layers, view);
  return view;
}

std::vector<Override> layer_overrides(const Context& ctx, const ConfigLocation& location,
                                      const Document* ours, LayerScope scope) {
  return find_overrides(read_layers(ctx, location, ours, scope), ours);
}

Result<OpenCodeView> inspect_config(const Context& ctx, LayerScope scope) {
  std::optional<Document> ours;
  if (Result<ConfigLocation> location = resolve_config_dir(ctx.env)) {
    std::string bytes;
    if (!ctx.fs.read_file(config_file_path(location->dir), &bytes)) ours = parse_jsonc(bytes);
  }
  return inspect_config(ctx, ours, scope);
}

Result<OpenCodeView> inspect_config(const Context& ctx, const std::optional<Document>& ours,
                                    LayerScope scope) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  TRY(location);
  const bool usable = ours && ours->is_object() && nesting_within(*ours, kMaxJsoncDepth);
  return inspect_layers(ctx, *location, usable ? &*ours : nullptr, scope);
}

}  // namespace keyloom::opencode
