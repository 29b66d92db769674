/*
 * Works out what OpenCode ends up with once its configuration layers are merged, and where that
 * departs from Keyloom's document. LayerReader turns the ordered sources into Layer records,
 * merge_layers folds them into one document, and the finding functions compare that with Keyloom's
 * layer, asking setter which layer is responsible. Order carries meaning throughout: a later layer
 * goes over an earlier one. Model choices and provider verdicts point into the vector of layers,
 * so inspect keeps it constant until the view is built. Findings must be gathered before the model
 * is described, because both add to model_unusable.
 */
#include "opencode/config_layers.h"

#include <algorithm>
#include <new>
#include <set>
#include <string_view>

#include "base/path_text.h"
#include "base/text.h"
#include "opencode/auth_keys.h"
#include "opencode/build_config.h"
#include "opencode/config_references.h"
#include "opencode/config_rules.h"
#include "opencode/config_search.h"
#include "opencode/config_shapes.h"
#include "opencode/jsonc.h"
#include "opencode/key_rule.h"
#include "opencode/markdown_layers.h"
#include "opencode/messages.h"
#include "opencode/slots.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// A finding's value is one line of the window; long ones are cut.
constexpr std::size_t kMaxValueText = 120;
// Only what the findings and the model in effect depend on is merged: a
// large layer of other settings is not copied. The native forms each line
// lowers (`agents`, `providers`, `policies`) and the members whose type
// OpenCode 1 checks stay too, or a layer would change meaning once trimmed.
constexpr const char* kMergedMembers[] = {"model",
                                          "provider",
                                          "disabled_providers",
                                          "enabled_providers",
                                          "agent",
                                          "mode",
                                          "default_agent",
                                          "small_model",
                                          "agents",
                                          "providers",
                                          "policies"};

// Of a layer's document only the members merged: the rest of a large file is
// dropped as soon as it is parsed.
void keep_merged_members(std::optional<Document>& doc) {
  // Nothing parsed, or something other than an object, is left as it is.
  if (!doc || !doc->is_object()) return;
  Document kept = Document::object();
  for (const char* member : kMergedMembers) {
    auto it = doc->find(member);
    // Moved, not copied: the old document is replaced right after the loop, so a large member is
    // not held twice.
    if (it != doc->end()) kept[member] = std::move(*it);
  }
  *doc = std::move(kept);
}

// One source after reading. `doc` drives the comparisons and `shown` only the wording of findings.
// Without a `doc` the layer takes no part in the merge.
struct Layer {
  std::string source;             // display path, or the variable's name
  std::string where;              // how the notice names it
  std::optional<Document> doc;    // references resolved
  std::optional<Document> shown;  // as written, when that parses: what findings show
  std::string unreadable;         // why Keyloom cannot read it
  std::string broken;             // why OpenCode refuses it
  bool resolved = false;          // it held references: `doc` may hold what they name
  // More than one layer can have this set, since Keyloom's file is added again wherever it is
  // named again.
  bool ours = false;
  // Set by push when no Keyloom layer that is read had come yet, so Keyloom's values still go over
  // this layer.
  bool before_ours = false;
  // Keyloom's file, which this OpenCode does not read: the variable that
  // moved its folder, its value and the folder read instead.
  std::string not_read_because;
  std::string not_read_value;
  std::string read_instead;
  bool skipped = false;  // broken, and OpenCode 2 goes on without it
  // The one test of whether a layer counts. merge_layers, setter and provider_verdict share it, so
  // the layer blamed for a value is one that took part in the merge.
  bool merged() const { return doc && not_read_because.empty() && !skipped; }
};

// One member Keyloom writes: where it is and how a finding names it.
struct Owned {
  std::string pointer;
  std::string member;
  // Makes value_text mask the value in a finding.
  bool is_key = false;
  // Lets find_overrides report entries added beside Keyloom's as information instead of as an
  // override.
  bool is_models = false;
};

// Gives four members per slot. For an id `acme` the key has the pointer
// /provider/acme/options/apiKey and the name provider.acme.options.apiKey.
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

std::string cut(std::string text) {
  if (text.size() <= kMaxValueText) return text;
  // The limit is in bytes, so the cut steps back to the start of a UTF-8 character. If a
  // three-byte character fills bytes 118 to 120, bytes 120 and 119 are continuations, `at` stops
  // at 118, and the result is 118 bytes plus the ellipsis.
  std::size_t at = kMaxValueText;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text + "…";
}

std::string value_text(const Document& value, bool is_key) {
  // A reference only says where the key is kept, so it may be shown; a key written out is masked.
  if (is_key && value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return "\"" + (is_reference(text) ? cut(text) : mask_key(text)) + "\"";
  }
  // The replace handler matters: by default dump throws on invalid UTF-8, and inspect_layers
  // catches only bad_alloc. The indent of -1 keeps the value on one line.
  return cut(value.dump(-1, ' ', false, Document::error_handler_t::replace));
}

// Objects member by member, everything else replaced: how OpenCode merges.
void merge_into(Document& target, const Document& layer) {
  // Arrays and scalars are taken whole: {"a":1,"b":[1]} with {"b":[2],"c":3} over it gives
  // {"a":1,"b":[2],"c":3}. A null in the layer replaces the value too; it does not remove the
  // member.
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
  // Reads o.member because `member` was moved from when `o` was built.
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
  // Callers get an object or nothing, so they can look members up at once. On success *why keeps
  // what it held.
  return doc;
}

// Reads the sources in the order add is called and keeps what runs across them: the files seen,
// the bytes still allowed and whether Keyloom's file has come up. Sources must arrive lowest
// precedence first. take moves the layers out, so it belongs after the last add.
class LayerReader {
 public:
  LayerReader(const Context& ctx, const ConfigLocation& location, OpenCodeLine line)
      : ctx_(ctx),
        home_(location.home),
        ours_file_(config_file_path(location.dir).lexically_normal()),
        line_(line) {}

  // Tells four kinds of source apart, in this order: a folder of Markdown files, Keyloom's file, a
  // variable's text, and any other file. `ours` stands in for the content of Keyloom's file, which
  // is not read from disk here, so a document not yet saved can be inspected.
  void add(const LayerSource& source, const Document* ours) {
    if (source.agents) {
      add_markdown(*source.agents);
      return;
    }
    // Keyloom's file, wherever it is named again (OPENCODE_CONFIG, or
    // OPENCODE_CONFIG_DIR being its folder), is merged again there.
    if (source.ours || (source.file && source.file->lexically_normal() == ours_file_)) {
      // A source marked `ours` must therefore carry a file, as it is dereferenced here.
      add_ours(*source.file, ours, source);
      return;
    }
    if (!source.file) {
      Layer layer;
      layer.source = source.variable;
      layer.where = variable_layer(source.variable);
      // Tested against what is left of the total; read_into then applies the bound for a single
      // layer.
      if (source.text.size() > budget_) {
        layer.unreadable = layers_over_total(kMaxLayersTotalBytes);
      } else {
        read_into(layer, source.text, source.base_dir);
      }
      push(std::move(layer));
      return;
    }
    const path& file = *source.file;
    std::string bytes;
    // Every layer read counts against one bound for all of them together.
    const std::size_t bound = std::min(kMaxLayerBytes, budget_);
    const std::error_code ec = ctx_.fs.read_small_file(file, bound, &bytes);
    // Most layers do not exist; neither their display text nor their place
    // among the files seen is ever needed. An empty file is no layer either.
    if ((ec && is_not_found(ec)) || (!ec && bytes.empty())) return;
    // The normalized path is the key, so a file reached twice counts once, at its first place.
    // Keyloom's file has already been sent to add_ours and is not held to this.
    if (!seen_.insert(file.lexically_normal()).second) return;
    Layer layer;
    name_file(layer, file, source);
    if (ec) {
      // The bound tells two causes apart. If it was below kMaxLayerBytes, the earlier layers had
      // used up the total; otherwise this file is too large by itself.
      if (ec == std::errc::file_too_large) {
        layer.unreadable =
            bound < kMaxLayerBytes ? layers_over_total(kMaxLayersTotalBytes) : layer_too_large();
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
  // `source` stays the bare display path, since in_layer_order matches findings to layers by it;
  // only `where` gains the way the file was named. A variable's name takes precedence over the
  // managed wording.
  void name_file(Layer& layer, const path& file, const LayerSource& source) const {
    layer.source = display_path(home_, file);
    layer.where = layer.source;
    if (!source.variable.empty()) {
      layer.where += named_by_variable(source.variable);
    } else if (source.managed) {
      layer.where = managed_layer(layer.source);
    }
  }

  void add_ours(const path& file, const Document* ours, const LayerSource& source) {
    Layer layer;
    name_file(layer, file, source);
    layer.ours = true;
    // The variable's value is fetched only for the notice; the name alone already keeps the layer
    // out of the merge.
    if (!source.not_read_because.empty()) {
      layer.not_read_because = source.not_read_because;
      if (std::optional<Environment::NativeString> value =
              ctx_.env.variable(source.not_read_because)) {
        layer.not_read_value = native_string_text(*value);
      }
      layer.read_instead = display_path(home_, source.read_instead);
    }
    // With no document from the caller the layer still marks Keyloom's place, but has neither a
    // `doc` nor a reason for lacking one.
    if (ours != nullptr) {
      layer.shown = *ours;
      keep_merged_members(layer.shown);
      // Written out as text because references are found and resolved in text. Without any, the
      // trimmed copy serves as `doc` directly and does not pass through settle.
      const std::string text = ours->dump();
      if (has_references(text)) {
        read_into(layer, text, file.parent_path());
      } else {
        layer.doc = layer.shown;
      }
    }
    // A copy that OpenCode does not read leaves the flag alone, so layers after it still count as
    // coming before Keyloom's until a copy that is read turns up.
    if (layer.not_read_because.empty()) seen_ours_ = true;
    // Stored without push, so before_ours and skipped stay false for Keyloom's own file.
    layers_.push_back(std::move(layer));
  }

  void add_markdown(const path& folder) {
    // Each Markdown file becomes a layer of its own. Its document comes ready made, so neither the
    // byte budget nor settle applies to it.
    for (MarkdownLayer& md : markdown_layers(ctx_, folder)) {
      // OpenCode 2 starts whatever a command's front matter says.
      if (line_ == OpenCodeLine::kTwo && !md.broken.empty()) continue;
      Layer layer;
      layer.source = display_path(home_, md.file);
      layer.where = layer.source;
      layer.doc = std::move(md.doc);
      layer.unreadable = std::move(md.unreadable);
      layer.broken = std::move(md.broken);
      push(std::move(layer));
    }
  }

  // Call this once the layer is filled in: whether it is skipped depends on `broken`, which
  // read_into sets.
  void push(Layer layer) {
    layer.before_ours = !seen_ours_;
    // OpenCode 2 skips a layer it cannot read or resolve, with a notice,
    // where OpenCode 1 refuses the whole configuration.
    layer.skipped = line_ == OpenCodeLine::kTwo && !layer.broken.empty();
    layers_.push_back(std::move(layer));
  }

  // The layer's document in the old forms, or why this line refuses it.
  void settle(Layer& layer) {
    if (!layer.doc) return;
    // Lowered before the check below, so invalid_member sees the old forms whichever way the layer
    // was written.
    lower_native(*layer.doc, line_);
    // Lowered alike, so that a pointer found in `doc` also finds the text as written in `shown`.
    if (layer.shown) lower_native(*layer.shown, line_);
    if (line_ == OpenCodeLine::kOne) {
      if (std::string why = invalid_member(*layer.doc); !why.empty()) {
        layer.broken = std::move(why);
        // Dropping the document keeps the layer out of the merge, and `broken` then carries the
        // reason to unreadable_findings.
        layer.doc.reset();
      }
    }
  }

  // Fills in `doc` and `shown`, or the reason there is no document. Text without references is
  // parsed once and serves as both; text with references is parsed resolved for `doc` and as
  // written for `shown`.
  void read_into(Layer& layer, std::string_view bytes, const path& base_dir) {
    // Files were already read under this bound; the test matters for a variable's text and for
    // Keyloom's own document.
    if (bytes.size() > kMaxLayerBytes) {
      layer.unreadable = layer_too_large();
      return;
    }
    if (!has_references(bytes)) {
      // The budget is unsigned, so the min keeps it from wrapping past zero. Text is charged
      // before it is parsed, so a broken layer uses up budget as well.
      if (!layer.ours) budget_ -= std::min(budget_, bytes.size());
      layer.doc = parse_layer(bytes, &layer.broken);
      keep_merged_members(layer.doc);
      if (layer.doc && !layer.ours) layer.shown = layer.doc;
      settle(layer);
      return;
    }
    // From here on shown_value and shown_text will not fall back to the resolved text, which may
    // hold a file's content or a variable's value.
    layer.resolved = true;
    Result<std::string> resolved = resolve_references(ctx_, bytes, base_dir, home_);
    if (!resolved) {
      layer.broken = resolved.error();
      return;
    }
    if (!layer.ours) {
      // What the references brought in counts too.
      const std::size_t used = std::max(bytes.size(), resolved->size());
      // The larger size is charged: 300 bytes that resolve to 5000 cost 5000, and 300 that shrink
      // to 40 still cost 300. Over budget, the layer is unreadable rather than broken, as OpenCode
      // itself may accept it.
      if (used > budget_) {
        layer.unreadable = layers_over_total(kMaxLayersTotalBytes);
        return;
      }
      budget_ -= used;
    }
    layer.doc = parse_layer(*resolved, &layer.broken);
    keep_merged_members(layer.doc);
    if (!layer.ours) {
      // This error is dropped: text that parses only once resolved is still a valid layer, just
      // one without `shown`. Keyloom's layer had its `shown` set in add_ours.
      std::string ignored;
      layer.shown = parse_layer(bytes, &ignored);
      keep_merged_members(layer.shown);
    }
    settle(layer);
  }

  const Context& ctx_;
  path home_;
  path ours_file_;
  OpenCodeLine line_;
  // Normalized paths of the files that became layers, Keyloom's excepted.
  std::set<path> seen_;
  // Bytes the remaining layers may still use together; Keyloom's document and the Markdown layers
  // are not charged to it.
  std::size_t budget_ = kMaxLayersTotalBytes;
  bool seen_ours_ = false;
  std::vector<Layer> layers_;
};

// The order given by layer_sources becomes the order of precedence for the merge and for each
// later search through the layers.
std::vector<Layer> read_layers(const Context& ctx, const ConfigLocation& location,
                               const Document* ours, LayerScope scope, OpenCodeLine line) {
  LayerReader reader(ctx, location, line);
  for (const LayerSource& source : layer_sources(ctx, location, scope, line)) {
    reader.add(source, ours);
  }
  return reader.take();
}

Document merge_layers(const std::vector<Layer>& layers) {
  Document merged = Document::object();
  for (const Layer& layer : layers) {
    if (!layer.merged()) continue;
    for (const char* member : kMergedMembers) {
      auto it = layer.doc->find(member);
      if (it == layer.doc->end()) continue;
      // A new member starts as null, which is not an object, so merge_into takes the first layer's
      // value whole; later layers then merge into it.
      if (!merged.contains(member)) merged[member] = nullptr;
      merge_into(merged[member], *it);
    }
  }
  // Legacy "mode" entries are primary agents.
  if (const Document* modes = lookup(merged, "/mode"); modes != nullptr && modes->is_object()) {
    // Folded in after all layers are merged, so a mode entry goes over an agent of the same name
    // whichever layer each came from. An `agent` member that is not an object gives way once there
    // is a mode entry.
    Document agents = merged.contains("agent") ? merged["agent"] : Document::object();
    for (auto it = modes->begin(); it != modes->end(); ++it) {
      // A copy, so merged["mode"] stays as the layers wrote it.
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
  // Searches to the end because the last hit wins; null means no merged layer sets it. For an
  // object such as a provider's models, the layer found may have supplied only part of the merged
  // value. The result points into `layers`.
  const Layer* found = nullptr;
  for (const Layer& layer : layers) {
    if (!layer.merged()) continue;
    if (lookup(*layer.doc, pointer) != nullptr ||
        (!alternative.empty() && lookup(*layer.doc, alternative) != nullptr)) {
      found = &layer;
    }
  }
  return found;
}

// A value as the layer writes it: what a reference names (a file's text, a
// variable's value) is compared, never shown. A layer whose text reads only
// once resolved shows no value of its own.
std::string shown_value(const Layer& layer, const std::string& pointer, const Document& resolved,
                        bool is_key) {
  const Document* as_written = layer.shown ? lookup(*layer.shown, pointer) : nullptr;
  if (as_written != nullptr) return value_text(*as_written, is_key);
  // The resolved value is shown only for a layer without references, such as a Markdown one, which
  // has no `shown`.
  return layer.resolved ? reference_not_shown() : value_text(resolved, is_key);
}

// The same for a text the view reports as it is (the model, its name).
std::string shown_text(const Layer* layer, const std::string& pointer,
                       const std::string& resolved) {
  // With no layer known to have set the text, it is returned as resolved.
  if (layer == nullptr) return resolved;
  const Document* as_written = layer->shown ? lookup(*layer->shown, pointer) : nullptr;
  if (as_written != nullptr && as_written->is_string()) return as_written->get<std::string>();
  return layer->resolved ? reference_not_shown() : resolved;
}

// An empty text means that no model is set. `layer` points into the vector of layers and must not
// outlive it.
struct ModelChoice {
  std::string text;
  std::string member;
  const Layer* layer = nullptr;
  std::string pointer;  // where `layer` sets it
};

ModelChoice model_in_effect(const std::vector<Layer>& layers, const Document& merged,
                            OpenCodeLine line) {
  // The default agent's own model goes before the top-level one. For an agent `build` the pointer
  // is /agent/build/model; the pointer uses the token form of the name, while the member shown
  // uses the name itself.
  const std::string name = default_agent(merged, line);
  const std::string agent = pointer_token(name);
  const std::string agent_pointer = "/agent/" + agent + "/model";
  const Document* from_agent = lookup(merged, agent_pointer);
  if (from_agent != nullptr && from_agent->is_string()) {
    const std::string mode_pointer = "/mode/" + agent + "/model";
    const Layer* by = setter(layers, agent_pointer, mode_pointer);
    // merge_layers folded modes into agents, but each layer still has them apart. When the
    // deciding layer has only the mode entry, the /mode pointer must be kept, or its text as
    // written would not be found.
    const bool as_mode = by != nullptr && lookup(*by->doc, agent_pointer) == nullptr;
    return {from_agent->get<std::string>(), "agent." + name + ".model", by,
            as_mode ? mode_pointer : agent_pointer};
  }
  const Document* model = lookup(merged, "/model");
  if (model != nullptr && model->is_string()) {
    return {model->get<std::string>(), "model", setter(layers, "/model"), "/model"};
  }
  return {};
}

// Whether OpenCode leaves a provider out, and which layer's member says so.
struct ProviderVerdict {
  bool hidden = false;
  // May be set for a provider that is not hidden: in OpenCode 2 the deciding rule can be one that
  // allows it.
  const Layer* by = nullptr;
  std::string member;
};

ProviderVerdict provider_verdict(const std::vector<Layer>& layers, const Document& merged,
                                 const std::string& id, OpenCodeLine line) {
  if (line == OpenCodeLine::kTwo) {
    // Every layer's rules count: the lowest layer with a rule for the
    // provider decides, by its last such rule (as OpenCode 2 showed it).
    for (const Layer& layer : layers) {
      if (!layer.merged()) continue;
      const ProviderRule* last = nullptr;
      const std::vector<ProviderRule> rules = provider_rules(*layer.doc);
      for (const ProviderRule& rule : rules) {
        // Goes on after a match, so a later rule in the same layer takes over: a denial followed
        // by a rule allowing the same id leaves the provider allowed.
        if (rule_matches(rule.resource, id)) last = &rule;
      }
      // Returns at the first layer with a match, so higher layers are not asked. The member's name
      // is copied out here because `last` points into `rules`, which ends with this pass.
      if (last != nullptr) return {!last->allow, &layer, last->member};
    }
    return {};
  }
  // Checked before the enabled list, so a provider named in both is hidden. A value that is not an
  // array hides nothing.
  const Document* disabled = lookup(merged, "/disabled_providers");
  if (disabled != nullptr && disabled->is_array() &&
      std::find(disabled->begin(), disabled->end(), Document(id)) != disabled->end()) {
    return {true, setter(layers, "/disabled_providers"), "disabled_providers"};
  }
  const Document* enabled = lookup(merged, "/enabled_providers");
  // Here the absence of the id hides the provider, so an empty list, or a value that is not an
  // array, hides each one asked about.
  if (enabled != nullptr && (!enabled->is_array() || std::find(enabled->begin(), enabled->end(),
                                                               Document(id)) == enabled->end())) {
    return {true, setter(layers, "/enabled_providers"), "enabled_providers"};
  }
  return {};
}

// Whether `theirs` keeps every member of `mine` as it is, recursively:
// members added beside Keyloom's (a model's options, say) change nothing.
bool keeps(const Document& mine, const Document& theirs) {
  // {"a":{"x":1}} is kept by {"a":{"x":1,"y":2},"b":3} but not by {"a":{"x":2}}. Arrays are
  // compared whole, so an added element counts as a change.
  if (!mine.is_object() || !theirs.is_object()) return mine == theirs;
  for (auto it = mine.begin(); it != mine.end(); ++it) {
    auto found = theirs.find(it.key());
    if (found == theirs.end() || !keeps(it.value(), *found)) return false;
  }
  return true;
}

// The model ids `theirs` adds to `mine` when it keeps every one of mine;
// nothing when it changes or drops one.
std::optional<std::vector<std::string>> added_models(const Document& mine, const Document& theirs) {
  if (!mine.is_object() || !theirs.is_object() || !keeps(mine, theirs)) return std::nullopt;
  std::vector<std::string> added;
  for (auto it = theirs.begin(); it != theirs.end(); ++it) {
    // Only new ids count. If `mine` has m1 and `theirs` has m1 with options and m2, the result is
    // m2 alone. An empty list, unlike nullopt, means that at most details inside the models were
    // added.
    if (!mine.contains(it.key())) added.push_back(it.key());
  }
  return added;
}

void unreadable_findings(const std::vector<Layer>& layers, std::vector<Override>& found) {
  for (const Layer& layer : layers) {
    if (layer.ours) continue;
    // Must come before the test of `broken`: a skipped layer has that set too, but does not stop
    // OpenCode.
    if (layer.skipped) {
      Override o{layer.source, {}, {}, {}, Override::Effect::kInfo};
      o.notice = layer_skipped(reads(layer), broken_reason(layer.broken));
      found.push_back(std::move(o));
    } else if (!layer.broken.empty()) {
      Override o{layer.source, {}, {}, {}, Override::Effect::kBreaks};
      o.notice = breaks_opencode(reads(layer), layer.broken);
      found.push_back(std::move(o));
    } else if (!layer.unreadable.empty()) {
      Override o{layer.source, {}, {}, {}, Override::Effect::kUnknown};
      // Keyloom's file is merged after this layer, so what is hidden in it cannot override
      // Keyloom's values.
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

// Keyloom's file not read at all, unless it is read again later.
void not_read_findings(const std::vector<Layer>& layers, std::vector<Override>& found) {
  const Layer* missed = nullptr;
  for (const Layer& layer : layers) {
    if (!layer.ours) continue;
    // One copy that is read is enough: no finding is made, even if an earlier copy was missed.
    if (layer.not_read_because.empty()) return;
    missed = &layer;
  }
  if (missed == nullptr) return;
  // The finding's source is the variable, not a file, so in_layer_order puts it last unless a
  // layer goes by that name.
  Override o{missed->not_read_because,
             missed->not_read_because,
             "\"" + cut(missed->not_read_value) + "\"",
             {},
             Override::Effect::kOverrides};
  o.notice = file_not_read(missed->not_read_because, cut(missed->not_read_value),
                           missed->read_instead, missed->source);
  found.push_back(std::move(o));
}

// The findings in the order of the layers they name.
std::vector<Override> in_layer_order(const std::vector<Layer>& layers,
                                     std::vector<Override> found) {
  // Gives the first layer with the finding's source. A source that is no layer, such as the file
  // of saved logins, gets layers.size() and sorts to the end.
  auto index = [&](const Override& o) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (layers[i].source == o.source) return i;
    }
    return layers.size();
  };
  // The sort must be stable, so that findings on one layer keep the order in which they were made.
  std::stable_sort(found.begin(), found.end(),
                   [&](const Override& a, const Override& b) { return index(a) < index(b); });
  return found;
}

// What the finding functions share. Almost all of it is references to locals of inspect, so it
// must not outlive that call.
struct Inspection {
  const Context& ctx;
  const ConfigLocation& location;
  OpenCodeLine line;
  const std::vector<Layer>& layers;
  const Document& merged;
  const ModelChoice& model;
};

void catalogue_findings(const Inspection& in, bool& unusable, std::vector<Override>& found) {
  if (in.model.text.empty()) return;
  const auto [member, pointer] = model_taken_out(in.ctx, in.merged, in.model.text, in.line);
  if (member.empty()) return;
  // Set before the return below: the model is out whichever layer removed it, while a finding
  // needs a layer other than Keyloom's to name.
  unusable = true;
  const Layer* by = setter(in.layers, pointer);
  if (by == nullptr || by->ours) return;
  Override o{by->source, member, {}, {}, Override::Effect::kOverrides};
  o.notice = model_removed(reads(*by), member, in.model.text);
  found.push_back(std::move(o));
}

void default_agent_findings(const Inspection& in, bool& unusable, std::vector<Override>& found) {
  if (in.line != OpenCodeLine::kOne) return;
  // Only an agent that some layer names is judged; the built-in choice gives no finding. Keyloom's
  // own layer is not excluded here, unlike in catalogue_findings.
  const Layer* by = setter(in.layers, "/default_agent");
  if (by == nullptr) return;
  const std::string name = default_agent(in.merged, in.line);
  const std::string_view why = agent_unusable(agents_of(in.merged), name);
  if (why.empty()) return;
  unusable = true;
  Override o{by->source,
             "default_agent",
             value_text(Document(name), false),
             {},
             Override::Effect::kBreaks};
  o.notice = default_agent_unusable(reads(*by), name, why);
  found.push_back(std::move(o));
}

// An empty slot's placeholder apiKey in effect hides a key `opencode auth login` saved.
void auth_findings(const Inspection& in, const Document& mine, std::vector<Override>& found) {
  const std::set<std::string> saved = auth_key_providers(in.ctx, in.location.home);
  for (const Slot& slot : slots()) {
    const std::string id(slot.provider_id);
    // Only providers that have a saved key and are present in Keyloom's document matter.
    if (saved.count(id) == 0 || lookup(mine, "/provider/" + id) == nullptr) continue;
    const Document* key = lookup(in.merged, api_key_pointer(id));
    // Leaves just one case: a non-empty string that check_key does not accept as a key, which is
    // the placeholder. A real key, an empty string or no key at all gives no finding.
    if (key == nullptr || !key->is_string() ||
        check_key(slot.label, key->get_ref<const std::string&>()).is_key() ||
        key->get_ref<const std::string&>().empty()) {
      continue;
    }
    const std::string file =
        display_path(in.location.home, auth_file_path(in.ctx, in.location.home));
    Override o{file, "provider." + id + ".options.apiKey", {}, {}, Override::Effect::kInfo};
    o.notice = auth_key_unused(id, file);
    found.push_back(std::move(o));
  }
}

std::vector<Override> find_overrides(const Inspection& in, const Document* mine, bool& unusable) {
  const std::vector<Layer>& layers = in.layers;
  const Document& merged = in.merged;
  const ModelChoice& model = in.model;
  std::vector<Override> found;
  unreadable_findings(layers, found);
  // Without Keyloom's document there is nothing to compare, so only the trouble with the layers
  // themselves is reported and `unusable` stays as it was.
  if (mine == nullptr) return found;
  not_read_findings(layers, found);

  const Document* my_model = lookup(*mine, "/model");
  // Compared by the resolved text, so a reference that yields the same model is no finding.
  if (my_model != nullptr && my_model->is_string() && model.layer != nullptr &&
      !model.layer->ours && model.text != my_model->get_ref<const std::string&>()) {
    found.push_back(finding(*model.layer, model.member,
                            shown_value(*model.layer, model.pointer, Document(model.text), false),
                            overrides_ours()));
  }
  for (const Owned& member : owned_members()) {
    const Document* my_value = lookup(*mine, member.pointer);
    if (my_value == nullptr) continue;
    const Document* in_effect = lookup(merged, member.pointer);
    // Judged by the merged value, so a later layer that repeats Keyloom's value is not reported.
    if (in_effect != nullptr && *in_effect == *my_value) continue;
    const Layer* by = setter(layers, member.pointer);
    // No setter means that no merged layer has the member, as when Keyloom's file is not read,
    // which not_read_findings covers. If Keyloom's layer set it last, the difference comes from
    // entries that lower layers added beside it.
    if (by == nullptr || by->ours) continue;
    if (member.is_models && in_effect != nullptr) {
      // When a model was changed or dropped, this gives nothing and the override finding below is
      // made instead.
      if (auto added = added_models(*my_value, *in_effect); added) {
        if (added->empty()) continue;  // only options and the like beside Keyloom's
        found.push_back(finding(*by, member.member,
                                shown_value(*by, member.pointer, *in_effect, false),
                                adds_models(list_names(*added)), Override::Effect::kInfo));
        continue;
      }
    }
    // The merged value can be absent although a layer sets the member: a later layer may have
    // replaced a parent with something that is not an object. "null" then stands for it.
    found.push_back(finding(
        *by, member.member,
        in_effect != nullptr ? shown_value(*by, member.pointer, *in_effect, member.is_key) : "null",
        overrides_ours()));
  }
  // The providers a list or policy leaves out, one finding per layer and member.
  std::vector<std::pair<ProviderVerdict, std::vector<std::string>>> hidden;
  for (const Slot& slot : slots()) {
    const std::string id(slot.provider_id);
    if (lookup(*mine, "/provider/" + id) == nullptr) continue;
    ProviderVerdict verdict = provider_verdict(layers, merged, id, in.line);
    if (!verdict.hidden || verdict.by == nullptr) continue;
    // Grouped by layer and member: one layer whose disabled_providers names two slots gives a
    // single finding listing both ids.
    auto same = std::find_if(hidden.begin(), hidden.end(), [&](const auto& h) {
      return h.first.by == verdict.by && h.first.member == verdict.member;
    });
    if (same == hidden.end()) {
      hidden.emplace_back(std::move(verdict), std::vector<std::string>{id});
    } else {
      same->second.push_back(id);
    }
  }
  for (const auto& [verdict, ids] : hidden) {
    const std::string names = list_names(ids);
    const std::string effect =
        verdict.member == "enabled_providers" ? omits_providers(names) : disables_providers(names);
    // Taken from the layer's own document and not from the merged one, so the finding quotes the
    // layer it names.
    const Document* value = lookup(*verdict.by->doc, "/" + verdict.member);
    found.push_back(finding(
        *verdict.by, verdict.member,
        value != nullptr ? shown_value(*verdict.by, "/" + verdict.member, *value, false) : "null",
        effect));
  }
  catalogue_findings(in, unusable, found);
  default_agent_findings(in, unusable, found);
  auth_findings(in, *mine, found);
  return found;
}

void describe_model(const Inspection& in, OpenCodeView& view) {
  const ModelChoice& choice = in.model;
  if (choice.text.empty()) return;
  // Both forms are kept: the resolved one for comparing in effective_model, and below it the one
  // as written for display.
  view.resolved_model = choice.text;
  view.model = shown_text(choice.layer, choice.pointer, choice.text);
  view.model_member = choice.member;
  view.model_source = choice.layer != nullptr ? choice.layer->source : std::string();
  // Split at the first slash only: `acme/x/y` gives provider `acme` and id `x/y`. Without a slash
  // the whole text is the provider and the id is empty.
  const std::size_t slash = choice.text.find('/');
  const std::string provider = choice.text.substr(0, slash);
  const std::string id = slash == std::string::npos ? std::string() : choice.text.substr(slash + 1);
  const std::string name_pointer = model_name_pointer(provider, id);
  const Document* name = lookup(in.merged, name_pointer);
  view.model_name =
      name != nullptr && name->is_string()
          ? shown_text(setter(in.layers, name_pointer), name_pointer, name->get<std::string>())
          : view.model;
  for (const Slot& slot : slots()) {
    // Only a provider that is one of Keyloom's slots is judged here; for others model_unusable
    // keeps what find_overrides left in it.
    if (slot.provider_id != provider) continue;
    const Document* key = lookup(in.merged, api_key_pointer(provider));
    const bool has_key = key != nullptr && key->is_string() &&
                         check_key(slot.label, key->get_ref<const std::string&>()).is_key();
    const Document* models = lookup(in.merged, models_pointer(provider));
    const bool listed = models != nullptr && models->is_object() && models->contains(id);
    // Adds to the earlier verdict and never clears it. The model needs a real key, an entry in the
    // merged models and a provider that is not hidden.
    view.model_unusable = view.model_unusable || !has_key || !listed ||
                          provider_verdict(in.layers, in.merged, provider, in.line).hidden;
  }
}

}  // namespace

bool is_problem(const Override& found) { return found.effect != Override::Effect::kInfo; }

namespace {

OpenCodeView inspect(const Context& ctx, const ConfigLocation& location, const Document* ours,
                     LayerScope scope, OpenCodeLine line) {
  const std::vector<Layer> layers = read_layers(ctx, location, ours, scope, line);
  const Document merged = merge_layers(layers);
  const ModelChoice model = model_in_effect(layers, merged, line);
  const Layer* mine = nullptr;
  for (const Layer& layer : layers) {
    // The last Keyloom layer with a document wins. One that OpenCode does not read qualifies too,
    // so its values can still be compared with what is in effect.
    if (layer.ours && layer.doc) mine = &layer;
  }
  const Inspection in{ctx, location, line, layers, merged, model};
  OpenCodeView view;
  // find_overrides sets view.model_unusable through the reference, so this must run before
  // describe_model, which builds on it.
  view.overrides = in_layer_order(
      layers, find_overrides(in, mine != nullptr ? &*mine->doc : nullptr, view.model_unusable));
  describe_model(in, view);
  return view;
}

}  // namespace

OpenCodeView inspect_layers(const Context& ctx, const ConfigLocation& location,
                            const Document* ours, LayerScope scope, OpenCodeLine line) {
  try {
    return inspect(ctx, location, ours, scope, line);
  } catch (const std::bad_alloc&) {
    // Whatever was read is gone with the stack; the one finding says why
    // nothing can be told about the other layers.
    OpenCodeView view;
    // Has no source or member, and its effect is kUnknown, so is_problem counts it.
    Override o{{}, {}, {}, layers_out_of_memory(), Override::Effect::kUnknown};
    view.overrides.push_back(std::move(o));
    return view;
  }
}

Result<OpenCodeView> inspect_config(const Context& ctx, LayerScope scope, OpenCodeLine line) {
  std::optional<Document> ours;
  // If the folder cannot be resolved, `ours` stays empty and the overload called below returns the
  // error.
  if (Result<ConfigLocation> location = resolve_config_dir(ctx.env)) {
    std::string bytes;
    // read_file gives a set error code on failure, so a missing file, like one that does not
    // parse, leaves no document and the other layers are still inspected.
    if (!ctx.fs.read_file(config_file_path(location->dir), &bytes)) ours = parse_jsonc(bytes);
  }
  return inspect_config(ctx, ours, scope, line);
}

Result<OpenCodeView> inspect_config(const Context& ctx, const std::optional<Document>& ours,
                                    LayerScope scope, OpenCodeLine line) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  TRY(location);
  // merge_into and keeps recurse once per level, so the depth of a document handed in must be
  // bounded. One nested too deeply, or not an object, is treated as no document.
  const bool usable = ours && ours->is_object() && nesting_within(*ours, kMaxJsoncDepth);
  return inspect_layers(ctx, *location, usable ? &*ours : nullptr, scope, line);
}

std::optional<EffectiveModel> effective_model(const OpenCodeView& view,
                                              const std::string& written) {
  // Nothing is returned when no model is set, or when the one in effect is the one written and can
  // be used. The comparison uses resolved_model because view.model may be the text of a reference.
  if (view.model.empty() || (view.resolved_model == written && !view.model_unusable))
    return std::nullopt;
  return EffectiveModel{view.model, view.model_name, view.model_source, !view.model_unusable};
}

}  // namespace keyloom::opencode
