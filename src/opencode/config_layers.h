// The other configuration layers OpenCode reads besides the file Keyloom
// writes, and what they change of it. OpenCode merges its layers member by
// member, later ones winning, in this order:
//   config.json, opencode.json (Keyloom's file), opencode.jsonc in the
//   configuration directory; the file named by OPENCODE_CONFIG; the working
//   directory's opencode.json and opencode.jsonc (the project's); those in
//   OPENCODE_CONFIG_DIR; the text in OPENCODE_CONFIG_CONTENT.
// Only the members Keyloom owns are compared: "model", and of each relay
// provider options.baseURL, options.apiKey, npm and models; plus the
// enabled_providers / disabled_providers lists that can hide a provider.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/location.h"

namespace keyloom::opencode {

// What OpenCode will use, all layers merged.
struct OpenCodeView {
  std::vector<Override> overrides;  // in layer order
  std::string model;                // the "model" text in effect; empty when none is set
  std::string model_name;           // its display name in the merged layers, or `model`
  std::string model_source;         // where `model` is set (display path or variable name)
  // The model names a relay provider whose merged key is no key, or that a
  // provider list hides: OpenCode cannot use it.
  bool model_unusable = false;
};

// `ours` is the configuration file's document (nothing when it is missing or
// unreadable: then nothing is Keyloom's, and only unreadable layers are
// reported). Never fails: a layer that cannot be read is one finding.
OpenCodeView inspect_layers(const Context& ctx, const ConfigLocation& location,
                            const Document* ours, LayerScope scope);
// Only `overrides` of that view: what a write reports, without merging the
// layers for the model in effect.
std::vector<Override> layer_overrides(const Context& ctx, const ConfigLocation& location,
                                      const Document* ours, LayerScope scope);

// The same for the configuration file as it is on disk, read as OpenCode
// reads it (comments and trailing commas allowed).
Result<OpenCodeView> inspect_config(const Context& ctx, LayerScope scope);
// The same with the file's document already read (load_state hands it over).
Result<OpenCodeView> inspect_config(const Context& ctx, const std::optional<Document>& ours,
                                    LayerScope scope);

}  // namespace keyloom::opencode
