// What OpenCode 1's answer says about Keyloom's settings, without its keys:
// the model its default agent uses (default_agent, else the first primary
// agent that is not hidden; the agent's model, else "model"), whether that
// model is still listed among the models of the providers it loaded (after
// whitelists, blacklists and model status), whether default_agent names an
// agent a prompt can use, and of each relay provider Keyloom gave a key
// whether OpenCode loaded it with Keyloom's base URL, key, npm package and
// models. Keys are compared in constant time and never copied out.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "ask/ask_server.h"

namespace keyloom::ask {

// `ours` is Keyloom's file as written, `saved` the keys saved in it by
// provider id (a slot without one holds a placeholder, and is not judged).
// The record:
//   {"started": true, "model": "p/m" | null, "written": Keyloom's "model", "modelListed": bool,
//    "defaultAgent": null | {"name", "problem": "unknown" | "subagent" | "hidden"},
//    "providers": [{"id", "loaded", "baseURL", "sameBaseURL", "sameKey", "npm",
//                   "sameNpm", "missingModels": [...]}]}
// or {"started": false, "error": text} for an OpenCode that refused to start.
Json summarize(const ServerAnswer& answer, const Json& ours,
               const std::map<std::string, std::string>& saved);

}  // namespace keyloom::ask
