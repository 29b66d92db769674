// What OpenCode will use of the file Keyloom writes once it has merged every
// other configuration layer it reads (config_search says which, in which
// order). Layers are read as OpenCode reads them: JSON with comments and
// trailing commas, {env:…} and {file:…} resolved first; objects merge member
// by member and everything else (lists included) is replaced by the later
// layer. Only the members Keyloom owns are compared: "model" and the default
// agent's model, and of each relay provider options.baseURL, options.apiKey,
// npm and models; plus the enabled_providers / disabled_providers lists that
// can hide a provider. A value equal to Keyloom's is no override, and models
// added beside Keyloom's are only worth a note.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/location.h"
#include "opencode/opencode_line.h"

namespace keyloom::opencode {

// What OpenCode will use, all layers merged.
struct OpenCodeView {
  std::vector<Override> overrides;  // the findings, in layer order
  // The model in effect as its layer writes it (a {env:…}/{file:…} reference
  // shown as written, never what it names); empty when none is set.
  std::string model;
  std::string model_name;  // its display name in the merged layers, or `model`
  // The model in effect with references resolved: for comparing, never shown.
  std::string resolved_model;
  std::string model_source;  // where `model` is set (display path or variable name)
  std::string model_member;  // "model", or "agent.build.model" and the like
  // The model names a relay provider whose merged key is no key, that a
  // provider list hides, or that does not list it: OpenCode cannot use it.
  bool model_unusable = false;
};

// Whether a finding means OpenCode will not work as Keyloom wrote it.
bool is_problem(const Override& found);

// `ours` is the configuration file's document (nothing when it is missing or
// unreadable: then nothing is Keyloom's, and only unreadable layers are
// reported). Never fails: a layer that cannot be read is one finding.
OpenCodeView inspect_layers(const Context& ctx, const ConfigLocation& location,
                            const Document* ours, LayerScope scope,
                            OpenCodeLine line = OpenCodeLine::kOne);

// The same for the configuration file as it is on disk, read as OpenCode
// reads it (comments and trailing commas allowed).
Result<OpenCodeView> inspect_config(const Context& ctx, LayerScope scope,
                                    OpenCodeLine line = OpenCodeLine::kOne);
// The same with the file's document already read (load_state hands it over).
Result<OpenCodeView> inspect_config(const Context& ctx, const std::optional<Document>& ours,
                                    LayerScope scope, OpenCodeLine line = OpenCodeLine::kOne);

// The record's effective model: set when the view's model is not `written`
// (the "provider/model" text Keyloom wrote), or cannot be used.
std::optional<EffectiveModel> effective_model(const OpenCodeView& view, const std::string& written);

}  // namespace keyloom::opencode
